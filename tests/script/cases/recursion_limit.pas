// Endless recursion ends at the call-depth limit instead of crashing the host.
function Down(n: Integer): Integer;
begin
  Result := Down(n + 1);
end;

WriteLn(IntToStr(Down(0)));
