// Procedural types: variables, parameters and fields holding routines.
type
  TIntOp = function(A, B: Integer): Integer;
  TNotify = procedure(const Text: string);
  TFormatter = function: string;
  THandler = record
    Name: string;
    Run: TNotify;
  end;
var
  op: TIntOp;
  notify: TNotify;
  fmt: TFormatter;
  ops: array[0..1] of TIntOp;
  h: THandler;
  log: string;

function Add(A, B: Integer): Integer;
begin
  Result := A + B;
end;

function Mul(A, B: Integer): Integer;
begin
  Result := A * B;
end;

procedure Shout(const Text: string);
begin
  log := log + UpperCase(Text) + ';';
end;

function Stamp: string;
begin
  Result := 'stamp';
end;

function Apply(F: TIntOp; X, Y: Integer): Integer;
begin
  Result := F(X, Y);
end;

procedure Twice(var N: Integer);
begin
  N := N * 2;
end;

type
  TChange = procedure(var N: Integer);
var
  change: TChange;
  n: Integer;
begin
  op := Add;
  WriteLn(IntToStr(op(2, 3)));
  op := @Mul;
  WriteLn(IntToStr(op(2, 3)) + ' ' + IntToStr(Apply(Add, 10, 5)) + ' ' + IntToStr(Apply(@Mul, 10, 5)));
  ops[0] := Add;
  ops[1] := Mul;
  WriteLn(IntToStr(Apply(ops[1], 4, 4)));
  notify := Shout;
  notify('a');
  h.Name := 'handler';
  h.Run := Shout;
  notify := h.Run;
  notify('b');
  WriteLn(log);
  fmt := Stamp;
  WriteLn(fmt + ' ' + fmt());
  change := Twice;
  n := 21;
  change(n);
  WriteLn(IntToStr(n));
  WriteLn(BoolToStr(Assigned(fmt), True) + ' ' + BoolToStr(@op = @Mul, True));
  fmt := nil;
  WriteLn(BoolToStr(Assigned(fmt), True));
  notify := nil;
  notify('x');
end.
