// Standard routines: characters and numbers, float formats, Boolean text, dates and times.
type
  TRec = record
    B: Byte;
    I: Integer;
    D: Double;
  end;
  TColor = (Red, Green, Blue);
var
  y, m, d, h, n, s, ms: Word;
  when: TDateTime;
  big: Int64;
  r: TRec;
  x: Double;
begin
  WriteLn(UpCase('a') + UpCase('Z') + UpCase('1') + ' ' + BoolToStr(Odd(3), True) +
    BoolToStr(Odd(-4), True) + ' ' + IntToStr(Sqr(-7)) + ' ' + FloatToStr(Sqr(1.5)));
  WriteLn(IntToStr(SizeOf(Integer)) + ' ' + IntToStr(SizeOf(Int64)) + ' ' + IntToStr(SizeOf(Char)) +
    ' ' + IntToStr(SizeOf(Double)) + ' ' + IntToStr(SizeOf(TRec)) + ' ' + IntToStr(SizeOf(r)) +
    ' ' + IntToStr(SizeOf(TColor)) + ' ' + IntToStr(SizeOf(big)));
  WriteLn(IntToStr(LastDelimiter('/\', 'C:\data/logs\app.log')) + ' ' +
    IntToStr(LastDelimiter('.', 'none')) + ' ' + IntToStr(AnsiPos('lo', 'hello')));
  WriteLn(BoolToStr(True) + ' ' + BoolToStr(False) + ' ' + BoolToStr(StrToBool('true'), True) +
    ' ' + BoolToStr(StrToBoolDef('maybe', True), True) + ' ' + BoolToStr(StrToBool('0'), True));
  WriteLn(FormatFloat('0.00', 3.14159) + ' ' + FormatFloat('#,##0.00', 1234567.891) + ' ' +
    FormatFloat('0.###', 2.5) + ' ' + FormatFloat('000', 7) + ' ' + FormatFloat('#.##', 0.5));
  WriteLn(FormatFloat('0.00', -1.005) + ' ' + FormatFloat('0.00;(0.00)', -2.5) + ' ' +
    FormatFloat('0.0;-0.0;zero', 0.01) + ' ' + FormatFloat('0.00E+00', 12345) + ' ' +
    FormatFloat('"Total: "0 "GB"', 42) + ' ' + FormatFloat('0.00', 0.125));
  WriteLn(FloatToStrF(1234.5678, ffFixed, 15, 2) + ' ' + FloatToStrF(1234.5678, ffNumber, 15, 1) +
    ' ' + FloatToStrF(1234.5678, ffExponent, 4, 2) + ' ' + FloatToStrF(1234.5678, ffGeneral, 6, 0));
  when := EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 9, 250);
  DecodeDate(when, y, m, d);
  DecodeTime(when, h, n, s, ms);
  WriteLn(IntToStr(y) + '-' + IntToStr(m) + '-' + IntToStr(d) + ' ' + IntToStr(h) + ':' +
    IntToStr(n) + ':' + IntToStr(s) + '.' + IntToStr(ms) + ' ' + IntToStr(DayOfWeek(when)));
  WriteLn(FormatDateTime('yyyy-mm-dd hh:nn:ss', when) + ' ' + FormatDateTime('dddd d mmmm', when));
  WriteLn(DateToStr(EncodeDate(2001, 12, 31)) + ' ' + TimeToStr(EncodeTime(8, 30, 0, 0)) + ' ' +
    DateTimeToStr(StrToDate('3/4/2005')));
  WriteLn(FloatToStr(StrToDateDef('not a date', 1)) + ' ' + FloatToStr(EncodeDate(1899, 12, 30)));
  if (Date <= Now) and (Frac(Date) = 0) and (Time < 1) and (Trunc(Now) = Trunc(Date)) then
    WriteLn('now is today');
  WriteLn(IntToHex(-1, 8) + ' ' + IntToHex(255, 4) + ' ' + IntToHex(Int64(-1), 1) + ' ' +
    IntToHex(-2, 2));
  x := 0;
  try
    WriteLn(FloatToStr(1 / x));
  except
    WriteLn(ExceptionParam);
  end;
  try
    WriteLn(FloatToStr(x / x));
  except
    WriteLn(ExceptionParam);
  end;
  try
    EncodeDate(2023, 2, 29);
  except
    WriteLn(ExceptionParam);
  end;
  try
    StrToDate('31/31/2020');
  except
    WriteLn(ExceptionParam);
  end;
  WriteLn(FloatToStr(5 / 2));
end.
