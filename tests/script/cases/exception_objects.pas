// raise with exception objects, bare raise, and "on E: Exception do" handlers.
var
  zero, n: Integer;
  list: TStringList;

procedure Check(n: Integer);
begin
  if n < 0 then
    raise Exception.Create('negative: ' + IntToStr(n));
end;

try
  raise Exception.Create('plain');
except
  on E: Exception do WriteLn('caught ' + E.Message + ' (' + E.ClassName + ')');
end;
try
  Check(-3);
except
  on E: Exception do WriteLn(E.Message);
end;
try
  raise Exception.CreateFmt('%d items of %s', [3, 'x']);
except
  on E: Exception do WriteLn(E.Message + ' / ' + ExceptionParam);
end;
zero := 0;
try
  n := 1 div zero;
except
  on E: Exception do WriteLn('run time: ' + E.Message);
end;
try
  RaiseException(erCustomError, 'from RaiseException');
except
  on E: Exception do WriteLn(E.Message);
end;
try
  StrToInt('1a');
except
  on Exception do WriteLn('no variable');
end;
list := TStringList.Create;
try
  try
    WriteLn(list[5]);
  except
    on E: Exception do begin
      WriteLn('inner ' + E.Message);
      raise;
    end;
  end;
except
  on E: Exception do WriteLn('outer ' + E.Message);
end;
try
  try
    raise Exception.Create('first');
  except
    on E: Exception do begin
      E.Message := 'changed';
      raise;
    end;
  end;
except
  WriteLn('plain except sees ' + ExceptionParam);
end;
try
  try
    raise Exception.Create('to else');
  except
    on E: TStringList do WriteLn('not this');
  else
    WriteLn('else part');
    raise;
  end;
except
  on E: Exception do WriteLn('after else ' + E.Message);
end;
try
  try
    n := 2;
    raise Exception.Create('unhandled here');
  except
    on E: TStringList do WriteLn('not this either');
  end;
except
  on E: Exception do WriteLn('passed on: ' + E.Message);
end;
list.Free;
raise Exception.Create('uncaught ' + IntToStr(n));
