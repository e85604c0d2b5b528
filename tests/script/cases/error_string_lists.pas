var
  list: TStringList;
  n: Integer;
  s: string;
begin
  list := TStringList.Create;
  list.Colour := 'red';
  list.Count := 3;
  list.Lines[0] := 'x';
  list.Find('x', s);
  list.Duplicates := 1;
  n := list.Width;
end.
