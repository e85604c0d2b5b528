// Named subrange types: bounds, arrays indexed by them, subranges of Char and enumerations.
const
  First = 2;
  Last = First + 3;
type
  TSmall = 1..5;
  TLetter = 'a'..'z';
  TDay = (Mon, Tue, Wed, Thu, Fri, Sat, Sun);
  TWorkDay = Mon..Fri;
  TSpan = First..Last;
  TSame = Low(TSmall)..High(TSmall);
  TNeg = -3..-1;
var
  counts: array[TSmall] of Integer;
  names: array[TWorkDay] of string;
  s: TSmall;
  c: TLetter;
  d: TWorkDay;
  span: array[TSpan] of Char;
  i: Integer;
begin
  WriteLn(IntToStr(Low(TSmall)) + '..' + IntToStr(High(TSmall)) + ' ' +
    IntToStr(Low(counts)) + '..' + IntToStr(High(counts)) + ' ' + IntToStr(Length(counts)));
  for s := Low(TSmall) to High(TSmall) do counts[s] := s * s;
  WriteLn(IntToStr(counts[1]) + ' ' + IntToStr(counts[5]));
  c := 'q';
  WriteLn(Low(TLetter) + High(TLetter) + c + IntToStr(Ord(High(TLetter)) - Ord(Low(TLetter)) + 1));
  names[Mon] := 'Monday';
  names[Fri] := 'Friday';
  d := High(TWorkDay);
  WriteLn(names[Low(TWorkDay)] + ' ' + names[d] + ' ' + IntToStr(Ord(d)));
  if d < Sat then WriteLn('a work day comes before Saturday');
  WriteLn(IntToStr(Low(TSpan)) + '..' + IntToStr(High(TSpan)) + ' ' + IntToStr(Length(span)));
  for i := Low(span) to High(span) do span[i] := Chr(Ord('A') + i);
  WriteLn(span[2] + span[5]);
  WriteLn(IntToStr(Low(TSame)) + '..' + IntToStr(High(TSame)) + ' ' + IntToStr(Low(TNeg)) + '..' + IntToStr(High(TNeg)));
  s := 3;
  i := s + 10;
  WriteLn(IntToStr(i));
end.
