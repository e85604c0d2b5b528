// Declarations, arithmetic and the top level without a main "begin".
const
  Greeting = 'Hello';
  Twice = 2 * 21;
var
  i, total: Integer;
  x: Double;
  s: string;

WriteLn(Greeting + ', world');
total := 0;
for i := 1 to 10 do
  total := total + i;
WriteLn(IntToStr(total));
WriteLn(IntToStr(Twice));
x := 7 / 2;
WriteLn(FloatToStr(x));
WriteLn(IntToStr(7 div 2) + ' ' + IntToStr(7 mod 2) + ' ' + IntToStr(-7 div 2));
s := 'a'#13#10'b';
WriteLn(IntToStr(Length(s)));
WriteLn('it''s');
Randomize;
i := Random(10);
if (i >= 0) and (i < 10) and (Random >= 0) and (Random < 1) and (Random(0) = 0) then
  WriteLn('random in range');
