// A runaway loop ends with a run-time error once the step budget is spent.
var
  n: Integer;

n := 0;
try
  while True do
    n := n + 1;
except
  WriteLn('not catchable');
end;
