// Integer sizes wrap as their storage does; floats, Boolean, Char and enumerations.
type
  TColor = (clRed, clGreen, clBlue);
var
  b: Byte;
  w: Word;
  si: ShortInt;
  sm: SmallInt;
  i: Integer;
  li: LongInt;
  c: Cardinal;
  big: Int64;
  sg: Single;
  d: Double;
  e: Extended;
  cur: Currency;
  ok: Boolean;
  ch: Char;
  color: TColor;
  a: AnsiString;
  ws: WideString;

b := 250;
b := b + 10;
w := 65535;
Inc(w);
si := 127;
Inc(si);
sm := -32768;
Dec(sm);
i := MaxInt;
i := i + 1;
li := 5;
c := 0;
Dec(c);
big := 9223372036854775807;
WriteLn(IntToStr(b) + ' ' + IntToStr(w) + ' ' + IntToStr(si) + ' ' + IntToStr(sm) + ' ' +
  IntToStr(i) + ' ' + IntToStr(li) + ' ' + IntToStr(c) + ' ' + IntToStr(big));
sg := 0.1;
d := 0.1;
e := 2;
cur := 1.23456;
WriteLn(FloatToStr(sg) + ' ' + FloatToStr(d) + ' ' + FloatToStr(e) + ' ' + FloatToStr(cur));
WriteLn(FloatToStr(Round(2.5)) + ' ' + IntToStr(Round(3.5)) + ' ' + IntToStr(Trunc(-2.7)) + ' ' +
  FloatToStr(Sqrt(16)) + ' ' + IntToStr(Abs(-4)) + ' ' + FloatToStr(Abs(-1.5)));
ok := (i < 0) and not False;
if ok then WriteLn('Boolean ok');
ch := 'A';
Inc(ch, 2);
WriteLn(ch + IntToStr(Ord(ch)) + IntToStr(Ord(True)));
color := clGreen;
WriteLn(IntToStr(Ord(color)) + IntToStr(Ord(High(TColor))) + IntToStr(Ord(Low(TColor))));
if color = clGreen then WriteLn('green');
color := Succ(color);
case color of
  clRed: WriteLn('red');
  clBlue: WriteLn('blue');
end;
a := 'ansi';
ws := a + ' wide';
WriteLn(ws);
WriteLn(IntToStr(High(Byte)) + ' ' + IntToStr(Low(ShortInt)) + ' ' + IntToStr(High(Integer)));
WriteLn(IntToStr(Integer(300000) * 10) + ' ' + IntToStr(Byte(511)) + ' ' + Char(72) + 'i');
WriteLn(IntToStr($FF) + ' ' + IntToStr(1 shl 10) + ' ' + IntToStr(1024 shr 3) + ' ' +
  IntToStr(6 and 3) + ' ' + IntToStr(6 or 3) + ' ' + IntToStr(6 xor 3));
