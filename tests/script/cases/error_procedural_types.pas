type
  TIntOp = function(A, B: Integer): Integer;
  TEvent = procedure of object;
var
  op: TIntOp;

function Neg(A: Integer): Integer;
begin
  Result := -A;
end;
