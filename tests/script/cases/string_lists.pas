// TStringList as templates use it.
var
  list, other: TStringList;
  base: TStrings;
  i: Integer;
  line: string;

list := TStringList.Create;
try
  list.Add('id=7');
  list.Add('name=Disk One');
  i := list.Add('active=');
  WriteLn(IntToStr(i) + ' ' + IntToStr(list.Count));
  WriteLn(list.Values['NAME'] + '|' + list.Values['active'] + '|' + list.Values['missing'] + '|');
  WriteLn(list.Names[1] + ' ' + list.Strings[0] + ' ' + list[2]);
  list.Values['id'] := '8';
  list.Values['extra'] := 'yes';
  list.Values['active'] := '';
  WriteLn(list.CommaText);
  WriteLn(IntToStr(list.IndexOf('ID=8')) + ' ' + IntToStr(list.IndexOfName('extra')) + ' ' +
    IntToStr(list.IndexOf('nothing')));
  list[0] := 'first';
  list.Delete(1);
  list.Insert(0, 'zero');
  WriteLn(StringReplace(list.Text, #13#10, '/'));
  list.Clear;
  list.CommaText := 'pear,"apple pie",fig';
  list.Sort;
  WriteLn(list.CommaText + ' ' + IntToStr(list.Count));
  list.Text := 'b'#13#10'a'#10'c';
  list.Sorted := True;
  list.Add('aa');
  list.Add('b');
  WriteLn(list.CommaText);
  other := TStringList.Create;
  other.Add('x');
  base := other;
  base.Add('y');
  for i := 0 to base.Count - 1 do line := line + base[i];
  WriteLn(line + ' ' + other.ClassName);
  other.Free;
  other.Free;
finally
  list.Free;
end;
