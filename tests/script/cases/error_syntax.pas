var
  n: Integer;
begin
  n := 1
  n := 2;
end.
