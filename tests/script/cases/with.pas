// with statements over records and objects; the innermost one wins a name.
type
  TInner = record
    Name: string;
    Count: Integer;
  end;
  TOuter = record
    Name: string;
    Inner: TInner;
  end;
var
  o: TOuter;
  Count: Integer;
  list: TStringList;

Count := 100;
with o do
begin
  Name := 'outer';
  with Inner do
  begin
    Name := 'inner';
    Count := 5;
  end;
end;
WriteLn(o.Name + ' ' + o.Inner.Name + ' ' + IntToStr(o.Inner.Count) + ' ' + IntToStr(Count));
list := TStringList.Create;
with list do
try
  Add('b');
  Add('a');
  Sort;
  WriteLn(CommaText + ' ' + IntToStr(Count));
finally
  Free;
end;
with o, Inner do
  WriteLn(Name + IntToStr(Count));
