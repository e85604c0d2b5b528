var
  n: Integer;
  s: string;

n := 'text';
s := 5;
if n then WriteLn(s);
