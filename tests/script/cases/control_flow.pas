// Statements: if, case, loops, break and continue, complete Boolean evaluation.
var
  i, j, calls: Integer;
  s: string;

function Touch(Value: Boolean): Boolean;
begin
  calls := calls + 1;
  Result := Value;
end;

procedure Classify(n: Integer);
begin
  case n of
    0: WriteLn('zero');
    1, 2, 3: WriteLn('small');
    4..9: WriteLn('medium');
  else
    WriteLn('large');
  end;
end;

procedure Greet(Name: string);
begin
  case LowerCase(Name) of
    'anna': WriteLn('Hi Anna');
    'bob', 'rob': WriteLn('Hi Bob');
  else WriteLn('Who?');
  end;
end;

Classify(0); Classify(2); Classify(7); Classify(12);
Greet('ANNA'); Greet('rob'); Greet('eve');
if 1 > 2 then WriteLn('wrong') else if 2 > 1 then WriteLn('right');
s := '';
for i := 5 downto 1 do s := s + IntToStr(i);
WriteLn(s);
s := '';
for i := 1 to 10 do
begin
  if i mod 2 = 0 then Continue;
  if i > 7 then Break;
  s := s + IntToStr(i);
end;
WriteLn(s);
i := 0;
while i < 100 do
begin
  i := i + 7;
  if i > 30 then Break;
end;
WriteLn(IntToStr(i));
j := 0;
repeat
  j := j + 1;
  if j = 2 then Continue;
until j >= 4;
WriteLn(IntToStr(j));
s := '';
for i := 1 to 3 do
  for j := 1 to 3 do
  begin
    if j = 2 then Break;
    s := s + IntToStr(i) + IntToStr(j) + ' ';
  end;
WriteLn(s);
calls := 0;
if Touch(False) and Touch(True) then WriteLn('no');
if Touch(True) or Touch(False) then WriteLn('both sides evaluated: ' + IntToStr(calls));
for i := 3 to 1 do WriteLn('never');
if not (1 = 2) xor False then WriteLn('not/xor');
WriteLn(IntToStr(i));
