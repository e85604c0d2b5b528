type
  TRow = record
    Cells: array[1..1000] of array[1..1000] of Integer;
  end;
  TTable = array[1..1000] of TRow;
var
  a: Integer;
  a: string;

procedure Outer;
var
  k: Integer;
  procedure Inner;
  begin
    for k := 1 to 2 do ;
  end;
begin
  Inner;
end;

procedure Later; forward;

function Twice(n: Integer): Integer;
begin
  Result := n * 2;
end;

Break;
Twice := 3;
