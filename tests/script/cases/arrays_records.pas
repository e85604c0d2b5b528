// Static and dynamic arrays, records, and which of them are copied on assignment.
type
  TPoint = record
    X, Y: Integer;
    Name: string;
  end;
  TGrid = array[1..2, 1..3] of Integer;
  TPoints = array of TPoint;
var
  p, q: TPoint;
  grid, copyGrid: TGrid;
  a: array[5..7] of string;
  d, e: array of Integer;
  pts: TPoints;
  i, j: Integer;
  line: string;

procedure Move(var pt: TPoint; dx: Integer);
begin
  pt.X := pt.X + dx;
end;

function MakePoint(x, y: Integer): TPoint;
begin
  Result.X := x;
  Result.Y := y;
  Result.Name := 'made';
end;

p.X := 1;
p.Y := 2;
p.Name := 'p';
q := p;
q.X := 10;
q.Name[1] := 'Q';
Move(p, 5);
WriteLn(IntToStr(p.X) + ',' + IntToStr(p.Y) + ' ' + p.Name + ' / ' + IntToStr(q.X) + ' ' + q.Name);
for i := 1 to 2 do
  for j := 1 to 3 do
    grid[i, j] := i * 10 + j;
copyGrid := grid;
copyGrid[1][1] := 0;
WriteLn(IntToStr(grid[1, 1]) + ' ' + IntToStr(copyGrid[1, 1]) + ' ' + IntToStr(grid[2][3]));
a[5] := 'five';
a[7] := 'seven';
WriteLn(a[5] + a[6] + a[7] + ' ' + IntToStr(Low(a)) + '..' + IntToStr(High(a)) + ' ' + IntToStr(Length(a)));
SetLength(d, 3);
for i := 0 to High(d) do d[i] := i * i;
e := d;
e[0] := 99;
WriteLn(IntToStr(d[0]) + ' ' + IntToStr(Length(d)) + ' ' + IntToStr(GetArrayLength(d)));
SetArrayLength(d, 5);
WriteLn(IntToStr(d[4]) + ' ' + IntToStr(d[2]) + ' ' + IntToStr(Length(d)) + ' ' + IntToStr(Length(e)));
SetLength(pts, 2);
pts[0] := MakePoint(3, 4);
pts[1].X := 7;
pts[1].Name := 'second';
line := '';
for i := 0 to Length(pts) - 1 do
  line := line + pts[i].Name + '(' + IntToStr(pts[i].X) + ',' + IntToStr(pts[i].Y) + ') ';
WriteLn(line);
SetLength(d, 0);
WriteLn(IntToStr(Length(d)) + ' ' + IntToStr(High(d)));
WriteLn(IntToStr(d[0]));
