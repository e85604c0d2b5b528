// A typed constant cannot be changed through its fields or elements either.
type
  TPoint = record
    X, Y: Integer;
    Name: string;
  end;
  TLine = record
    A, B: TPoint;
  end;
const
  Corner: TPoint = (X: 3; Y: 4; Name: 'c');
  Path: array[0..1] of TPoint = ((X: 1; Y: 2; Name: 'a'), (X: 5; Y: 6; Name: 'b'));
  Grid: array[0..1, 0..2] of Integer = ((1, 2, 3), (4, 5, 6));
  Edge: TLine = (A: (X: 0; Y: 0); B: (X: 1; Y: 1));

procedure Bump(var n: Integer);
begin
  n := n + 1;
end;

var
  P: TPoint;
begin
  Corner.X := 5;
  Path[1].Name := 'z';
  Grid[1][0] := 9;
  Edge.B.Y := 2;
  Bump(Corner.X);
  Bump(Path[0].Y);
  Bump(Grid[0][1]);
  Inc(Corner.Y);
  Inc(Grid[1][2], 4);
  Corner.Name[1] := 'z';
  Path[0].Name[1] := 'z';
  SetLength(Path[1].Name, 0);
  P := Corner;
  P.X := 1;
end.
