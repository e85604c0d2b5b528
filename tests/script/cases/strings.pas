// The standard string functions.
var
  s, t: string;
  c: Char;

s := 'Hello World';
WriteLn(Copy(s, 7, 5) + '|' + Copy(s, 0, 2) + '|' + Copy(s, 10, 100) + '|' + Copy(s, 20, 1) + '|');
WriteLn(IntToStr(Pos('World', s)) + ' ' + IntToStr(Pos('x', s)) + ' ' + IntToStr(Pos('', s)));
t := s;
Delete(t, 1, 6);
WriteLn(t + ' / ' + s);
Insert('Big ', t, 1);
Insert('!', t, 100);
WriteLn(t);
WriteLn(UpperCase('abc-ÄÖ') + ' ' + LowerCase('ABC') + ' ' + AnsiUpperCase('äöü'));
WriteLn('[' + Trim('  x  ') + '][' + TrimLeft('  x  ') + '][' + TrimRight('  x  ') + ']');
WriteLn(StringOfChar('-', 5) + StringOfChar('x', 0) + StringOfChar('y', -3));
c := s[1];
WriteLn(c + IntToStr(Ord(c)) + Chr(66) + Chr(67));
s[1] := 'J';
WriteLn(s + ' ' + t);
SetLength(s, 5);
WriteLn(s + '|' + IntToStr(Length(s)));
WriteLn(IntToStr(StrToInt('42') + StrToIntDef('x', -1) + StrToIntDef('$10', 0)));
WriteLn(FloatToStr(StrToFloat('2.5') * 2) + ' ' + FloatToStr(1 / 3));
WriteLn(Format('%d items, %s, %.2f, %5d|%-4s|', [3, 'abc', 2.345, 42, 'x']));
WriteLn(IntToHex(255, 4) + ' ' + QuotedStr('it''s'));
if 'abc' < 'abd' then WriteLn('less');
if ('b' > 'abc') and (s <> t) then WriteLn('greater');
WRITELN(lowercase('CASE') + uppercase('insensitive'));
s := '';
for c := 'a' to 'e' do s := s + c;
WriteLn(s);
