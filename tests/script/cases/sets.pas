// Set types: set of an enumeration, of a subrange and of Char; operators and Include/Exclude.
type
  TDay = (Mon, Tue, Wed, Thu, Fri, Sat, Sun);
  TDays = set of TDay;
  TDigits = set of 0..9;
const
  Weekend: TDays = [Sat, Sun];
  Vowels = ['a', 'e', 'i', 'o', 'u'];
var
  days, other: TDays;
  digits: TDigits;
  letters: set of Char;
  d: TDay;
  i: Integer;
  s: string;

function Show(const Days: TDays): string;
var
  d: TDay;
begin
  Result := '[';
  for d := Mon to Sun do
    if d in Days then Result := Result + IntToStr(Ord(d));
  Result := Result + ']';
end;

begin
  days := [];
  WriteLn(Show(days));
  days := [Mon, Wed..Fri];
  WriteLn(Show(days));
  Include(days, Sun);
  Exclude(days, Wed);
  Exclude(days, Tue);
  WriteLn(Show(days));
  other := days + Weekend;
  WriteLn(Show(other) + Show(days * Weekend) + Show(days - Weekend));
  WriteLn(BoolToStr(Weekend <= other, True) + ' ' + BoolToStr(days >= other, True) + ' ' +
    BoolToStr(days = [Mon, Thu, Fri, Sun], True) + ' ' + BoolToStr(days <> days, True));
  d := Sat;
  if not (d in days) and (d in Weekend) then WriteLn('Sat only at the weekend');
  digits := [1, 3, 5];
  for i := 0 to 9 do
    if i in digits then Write(IntToStr(i));
  WriteLn('');
  letters := ['a'..'f', 'x'];
  s := '';
  for i := 0 to 255 do
    if Chr(i) in letters then s := s + Chr(i);
  WriteLn(s);
  s := '';
  for i := Ord('a') to Ord('z') do
    if Chr(i) in Vowels then s := s + Chr(i);
  WriteLn(s);
  if 'e' in Vowels then WriteLn('e is a vowel');
  letters := letters - ['b'..'e'];
  WriteLn(BoolToStr('b' in letters, True) + ' ' + BoolToStr('f' in letters, True));
  digits := [];
  WriteLn(BoolToStr(digits = [], True));
end.
