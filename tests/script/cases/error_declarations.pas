type
  TRow = record
    Cells: array[1..1000] of array[1..1000] of Integer;
  end;
  TTable = array[1..1000] of TRow;
var
  a: Integer;
  a: string;

procedure Outer;
  procedure Inner;
  begin
  end;
begin
end;

procedure Later; forward;

function Twice(n: Integer): Integer;
begin
  Result := n * 2;
end;

Break;
Twice := 3;
