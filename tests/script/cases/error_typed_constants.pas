type
  TPoint = record
    X, Y: Integer;
  end;
const
  Short: array[0..2] of Integer = (1, 2);
  Wrong: array[0..1] of Integer = ('a', 'b');
  BadField: TPoint = (X: 1; Z: 2);
  Twice: TPoint = (X: 1; X: 2);
  NotRecord: TPoint = (1, 2);
  NotArray: Integer = (1, 2);
var
  n: Integer;
begin
  n := (1, 2);
end.
