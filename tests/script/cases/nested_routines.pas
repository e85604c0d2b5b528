// Routines declared inside routines: they see the enclosing routines' parameters and locals.
var
  g: Integer;

function Outer(n: Integer; var total: Integer): string;
var
  count: Integer;
  log: string;

  procedure Note(const s: string);
  begin
    log := log + s;
    count := count + 1;
  end;

  function Deeper(k: Integer): Integer;

    function Deepest: Integer;
    begin
      Result := k * 100 + n + count;
      total := total + 1;
    end;

  begin
    Note('d' + IntToStr(k));
    if k > 1 then
      Result := Deeper(k - 1) + Deepest
    else
      Result := Deepest;
  end;

begin
  count := 0;
  log := '';
  Note('a');
  Note('b');
  Result := log + ' ' + IntToStr(Deeper(2)) + ' ' + log + ' ' + IntToStr(count);
  Inc(g);
end;

function Factorial(n: Integer): Integer;
  function Step(k: Integer): Integer;
  begin
    if k <= 1 then Result := 1 else Result := k * Step(k - 1);
  end;
begin
  Result := Step(n);
end;

procedure Counter;
var
  i: Integer;
  procedure Bump;
  begin
    Inc(i);
  end;
begin
  i := 0;
  Bump;
  Bump;
  WriteLn('counter ' + IntToStr(i));
end;

var
  t: Integer;
begin
  t := 0;
  WriteLn(Outer(5, t) + ' total ' + IntToStr(t));
  WriteLn(IntToStr(Factorial(6)) + ' ' + IntToStr(g));
  Counter;
end.
