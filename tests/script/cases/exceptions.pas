// try/except/finally, RaiseException and run-time errors caught by the script.
var
  i, zero: Integer;
  log: string;

procedure Fail(const Why: string);
begin
  RaiseException(erCustomError, Why);
  WriteLn('not reached');
end;

function Guarded(n: Integer): string;
begin
  Result := 'start';
  try
    if n = 0 then Exit;
    Result := Result + '-body';
  finally
    Result := Result + '-finally';
  end;
  Result := Result + '-after';
end;

function ExitFromExcept: string;
begin
  try
    RaiseException('x');
  except
    Result := 'handled ' + ExceptionParam;
    Exit;
  end;
  Result := 'not here';
end;

function ExitFromFinally: string;
begin
  Result := 'a';
  try
    RaiseException('forgotten');
  finally
    Result := Result + 'b';
    Exit;
  end;
end;

try
  Fail('first');
except
  WriteLn('caught: ' + ExceptionParam + ' ' + IntToStr(ExceptionType));
end;
zero := 0;
try
  i := 10 div zero;
except
  WriteLn('caught: ' + GetExceptionMessage);
end;
try
  try
    Fail('inner');
  finally
    WriteLn('finally runs');
  end;
except
  WriteLn('outer caught: ' + ExceptionParam);
end;
WriteLn(Guarded(0) + ' ' + Guarded(1));
log := '';
for i := 1 to 3 do
  try
    if i = 2 then Continue;
    log := log + IntToStr(i);
  finally
    log := log + 'f';
  end;
WriteLn(log);
try
  StrToInt('abc');
except
  WriteLn('caught: ' + ExceptionParam);
end;
try
  try
    Fail('re-raised');
  except
    WriteLn('handling ' + ExceptionParam);
    RaiseException(erCustomError, 'second ' + ExceptionParam);
  end;
except
  WriteLn('caught: ' + ExceptionParam);
end;
try
  WriteLn('before');
finally
  WriteLn('cleanup');
end;
WriteLn(ExitFromExcept + ' [' + ExceptionParam + '] ' + ExitFromFinally);
for i := 1 to 2 do
  try
    try
      if i = 1 then Break;
    finally
      WriteLn('inner finally ' + IntToStr(i));
    end;
  finally
    WriteLn('outer finally ' + IntToStr(i));
  end;
Fail('uncaught');
WriteLn('not reached either');
