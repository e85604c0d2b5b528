var
  y, m: Word;
  s: string;
  f: Double;
begin
  DecodeDate(Now, y, m, s);
  FloatToStrF(1.5, 2, 15, 2);
  UpCase('ab');
  f := Odd(2.5);
  IntToHex('x', 2);
end.
