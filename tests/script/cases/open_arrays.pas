// Static arrays passed to open-array parameters (value, const and var).
type
  TNumbers = array of Integer;
var
  fixed: array[1..4] of Integer;
  dynamic: TNumbers;
  words: array[0..2] of string;
  i: Integer;

function Sum(const A: array of Integer): Integer;
var
  i: Integer;
begin
  Result := 0;
  for i := Low(A) to High(A) do Result := Result + A[i];
end;

function Bounds(A: array of Integer): string;
begin
  A[0] := -1;  // the routine's own copy
  Result := IntToStr(Low(A)) + '..' + IntToStr(High(A)) + ' first ' + IntToStr(A[0]);
end;

procedure Double(var A: array of Integer);
var
  i: Integer;
begin
  for i := 0 to High(A) do A[i] := A[i] * 2;
end;

function Join(const Parts: array of string): string;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to Length(Parts) - 1 do Result := Result + Parts[i] + ';';
end;

begin
  for i := 1 to 4 do fixed[i] := i;
  WriteLn(IntToStr(Sum(fixed)) + ' ' + Bounds(fixed) + ' ' + IntToStr(fixed[1]));
  Double(fixed);
  WriteLn(IntToStr(fixed[1]) + ' ' + IntToStr(fixed[4]) + ' ' + IntToStr(Sum(fixed)));
  SetLength(dynamic, 2);
  dynamic[0] := 5;
  dynamic[1] := 6;
  Double(dynamic);
  WriteLn(IntToStr(Sum(dynamic)) + ' ' + IntToStr(Sum([1, 2, 3])));
  words[0] := 'a';
  words[1] := 'b';
  words[2] := 'c';
  WriteLn(Join(words));
end.
