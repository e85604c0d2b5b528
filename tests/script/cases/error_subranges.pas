type
  TDay = (Mon, Tue);
  TBad = 5..1;
  TMixed = 1..'z';
  TOdd = Mon..3;
var
  n: Integer;
  TNotConst: 1..n;
begin
end.
