type
  TIntOp = function(A, B: Integer): Integer;
var
  op: TIntOp;
  n: Integer;

function Neg(A: Integer): Integer;
begin
  Result := -A;
end;

procedure Outer;
  function Inner(A, B: Integer): Integer;
  begin
    Result := A;
  end;
begin
  op := Inner;
end;

begin
  op := Neg;
  op := WriteLn;
  n := op(1);
  op := @n;
end.
