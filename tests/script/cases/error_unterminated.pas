var s: string;
s := 'no end;
WriteLn(s);
