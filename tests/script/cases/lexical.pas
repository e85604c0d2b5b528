// Literals and identifiers: case, hex, exponents, character codes, ranges.
ProGram Lexical;
VAR
  MixedCase: INTEGER;
  f: Double;
  s: String;
BEGIN
  mixedcase := $1F + 1;
  WriteLn(IntToStr(MIXEDCASE));
  f := 1.5e3 + 2E-1;
  WriteLn(FloatToStr(f));
  s := #72#$69'!'#32'it''s' + '' + #9 + '|';
  WriteLn(s);
  case mixedcase of
    0..31: WriteLn('low');
    32..99: WriteLn('high');
  end;
  WriteLn(IntToStr(Length('')) + IntToStr(Length('''')));
END.
program body ends before this
