// Hints and warnings: an unused variable, a function result never set.
var
  unused: Integer;
  used: Integer;

function NoResult(a: Integer): Integer;
var
  localUnused: string;
begin
  used := a;
end;

NoResult(1);
WriteLn(IntToStr(used));
