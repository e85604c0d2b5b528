var
  n: Integer;
raise;
raise n;
try
  n := 1;
except
  on E: Integer do WriteLn('x');
  on E: TUnknown do WriteLn('y');
end;
