var
  x: Integer;

x := 1;
WriteLn(IntToStr(y));
