var
  s: TStream;
  h: THandleStream;
  c: TCollection;
begin
  s := TStream.Create;
  h := THandleStream.Create(0);
  c := TCollection.Create(TStringList);
  c := TCollection.Create(5);
  s := TResourceStream.Create;
end.
