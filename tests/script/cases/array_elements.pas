// Reading and writing elements of array variables: low bounds, range errors, sizes, and
// which error comes first when both the index and the value are wrong.
var
  g: array of Integer;
  s: array[-2..2] of Integer;
  b: array[1..2] of Byte;
  names: array[0..1] of string;
  grid: array[1..2, 1..2] of Integer;
  i, zero: Integer;

function Grow: Integer;
begin
  SetLength(g, 4);
  g[3] := 30;
  Result := 7;
end;

function Sum(n: Integer): Integer;
var
  a: array[10..12] of Integer;
  d: array of Integer;
  k: Integer;
begin
  for k := 10 to 12 do a[k] := k * n;
  a[11] := a[10] + a[12];
  SetLength(d, 3);
  d[a[10] - 10 * n] := a[11];
  Result := a[10] + a[11] + a[12] + d[0] + d[1] + d[2];
end;

procedure Fails(const what: string; n: Integer);
var
  a: array[1..2] of Integer;
  t: string;
begin
  t := 'ab';
  try
    case n of
      0: a[3] := 1 div zero;
      1: a[1] := 1 div zero;
      2: a[3] := Ord(t[5]);
      3: a[3] := a[4];
      4: a[zero] := 1;
      5: WriteLn(IntToStr(a[n]));
    end;
  except
    WriteLn(what + ': ' + ExceptionParam);
  end;
end;

zero := 0;
for i := -2 to 2 do s[i] := i * i;
WriteLn(IntToStr(s[-2]) + ' ' + IntToStr(s[0]) + ' ' + IntToStr(s[2]));
b[1] := 300;
b[2] := b[1] + 255;
WriteLn(IntToStr(b[1]) + ' ' + IntToStr(b[2]));
names[1] := 'one';
names[0] := names[1] + '+';
names[1] := names[1] + names[0];
WriteLn(names[0] + ' ' + names[1]);
grid[2, 1] := 21;
grid[1][2] := grid[2][1] + 1;
WriteLn(IntToStr(grid[1, 2]) + ' ' + IntToStr(grid[2, 1]));
WriteLn(IntToStr(Sum(1)) + ' ' + IntToStr(Sum(3)));
SetLength(g, 2);
g[0] := Grow;
WriteLn(IntToStr(Length(g)) + ' ' + IntToStr(g[0]) + ' ' + IntToStr(g[3]));
for i := 0 to 5 do Fails('case ' + IntToStr(i), i);
g[5] := 1;
WriteLn('not reached');
