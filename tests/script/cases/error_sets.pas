type
  TBig = set of Integer;
  TReal = set of Double;
  TDay = (Mon, Tue);
var
  days: set of TDay;
  n: Integer;
begin
  days := [1, 2];
  days := days + [3];
  Include(n, 1);
  if days < days then n := 1;
  if 'a' in days then n := 2;
end.
