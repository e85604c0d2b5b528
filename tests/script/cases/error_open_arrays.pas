var
  bytes: array[1..3] of Byte;
  texts: array[1..2] of string;

function Sum(const A: array of Integer): Integer;
begin
  Result := Length(A);
end;

procedure Change(var A: array of Integer);
begin
end;

begin
  Sum(bytes);
  Sum(texts);
  Change(texts);
end.
