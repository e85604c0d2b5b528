// Typed constants and initialized variables of array and record type.
type
  TPoint = record
    X, Y: Integer;
    Name: string;
  end;
  TDay = (Mon, Tue, Wed);
const
  Days: array[0..2] of string = ('Mon', 'Tue', 'Wed');
  Primes: array[1..4] of Integer = (2, 3, 5, 7);
  Origin: TPoint = (X: 0; Y: 0; Name: 'origin');
  Corner: TPoint = (X: 3; Y: 4);
  Grid: array[0..1, 0..2] of Integer = ((1, 2, 3), (4, 5, 6));
  Path: array[0..1] of TPoint = ((X: 1; Y: 2; Name: 'a'), (X: 5; Y: 6; Name: 'b'));
  DayNames: array[TDay] of string = ('Monday', 'Tuesday', 'Wednesday');
  Scales: array[0..2] of Double = (1, 2.5, 1e3);
  Letters: array[0..1] of string = ('x', 'yz');
  Single: array[0..0] of Integer = (42);
  Count: Integer = (1 + 2) * 3;
var
  Weights: array[1..3] of Integer = (10, 20, 30);
  P: TPoint;
  i, total: Integer;
begin
  WriteLn(Days[0] + Days[2] + ' ' + IntToStr(Primes[4]) + ' ' + IntToStr(High(Days)));
  WriteLn(Origin.Name + ' ' + IntToStr(Corner.X * Corner.Y) + ' [' + Corner.Name + ']');
  total := 0;
  for i := 0 to 2 do total := total + Grid[1, i];
  WriteLn(IntToStr(total) + ' ' + Path[1].Name + IntToStr(Path[1].Y));
  WriteLn(DayNames[Tue] + ' ' + FloatToStr(Scales[1] + Scales[2]) + ' ' + Letters[0] + Letters[1]);
  WriteLn(IntToStr(Single[0]) + ' ' + IntToStr(Count) + ' ' + IntToStr(Weights[2]));
  P := Corner;
  P.X := 30;
  WriteLn(IntToStr(P.X) + ' ' + IntToStr(Corner.X));
  with Corner do P.Y := X + Y;
  WriteLn(IntToStr(P.Y));
  // with works on a copy of a constant, however the constant is reached
  with Corner do X := 70;
  with Path[0] do X := 10;
  with Path[1] do Name := 'changed';
  WriteLn(IntToStr(Corner.X) + ' ' + IntToStr(Path[0].X) + ' ' + Path[1].Name);
end.
