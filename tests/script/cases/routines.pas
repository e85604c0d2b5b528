// Procedures and functions: parameters of every kind, Result, Exit, forward, recursion.
type
  TIntArray = array of Integer;

function IsEven(n: Integer): Boolean; forward;

function IsOdd(n: Integer): Boolean;
begin
  if n = 0 then Result := False else Result := IsEven(n - 1);
end;

function IsEven(n: Integer): Boolean;
begin
  if n = 0 then Result := True else Result := IsOdd(n - 1);
end;

function Fact(n: Integer): Int64;
begin
  if n <= 1 then
  begin
    Fact := 1;
    Exit;
  end;
  Fact := n * Fact(n - 1);
end;

procedure Swap(var a, b: Integer);
var
  t: Integer;
begin
  t := a;
  a := b;
  b := t;
end;

procedure Bump(n: Integer; const Step: Integer);
begin
  n := n + Step;
  WriteLn('inside ' + IntToStr(n));
end;

function Sum(const Values: array of Integer): Integer;
var
  i: Integer;
begin
  Result := 0;
  for i := Low(Values) to High(Values) do
    Result := Result + Values[i];
end;

function FirstNegative(const Values: TIntArray): Integer;
var
  i: Integer;
begin
  for i := 0 to Length(Values) - 1 do
    if Values[i] < 0 then
    begin
      Result := i;
      Exit;
    end;
  Result := -1;
end;

function Greeting(Name: string; Polite: Boolean = True): string;
begin
  if Polite then Result := 'Dear ' + Name else Result := 'Hey ' + Name;
end;

procedure Append(var s: string; const Part: string);
begin
  s := s + Part;
end;

var
  x, y: Integer;
  d: TIntArray;
  text: string;
begin
  x := 1;
  y := 2;
  Swap(x, y);
  WriteLn(IntToStr(x) + IntToStr(y));
  Bump(x, 10);
  WriteLn('outside ' + IntToStr(x));
  WriteLn(IntToStr(Fact(20)));
  if IsEven(10) and IsOdd(7) then WriteLn('mutual recursion');
  WriteLn(IntToStr(Sum([1, 2, 3, 4])));
  SetLength(d, 3);
  d[0] := 5; d[1] := -2; d[2] := -9;
  WriteLn(IntToStr(FirstNegative(d)) + ' ' + IntToStr(Sum(d)));
  WriteLn(Greeting('Ann') + ', ' + Greeting('Bob', False));
  text := 'a';
  Append(text, 'b');
  Append(text, 'c');
  WriteLn(text);
end.
This text after the final end is never read.
