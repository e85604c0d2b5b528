procedure Two(a, b: Integer);
begin
end;

procedure Change(var s: string);
begin
  s := '';
end;

Two(1);
Two(1, 2, 3);
Change('literal');
Nothing(1);
