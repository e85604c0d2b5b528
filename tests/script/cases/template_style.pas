// Script text as the template converter produces it: islands become write calls,
// declarations and statements alternate at the top level.
var i: Integer;
write('<ul>'#13#10'');for i := 1 to 3 do begin
write(''#13#10'  <li class="item">');write(IntToStr(i));
write('</li>');end;
write(''#13#10'</ul>'#13#10'');
var total: Integer;
total := 0;
for i := 1 to 3 do total := total + i;
if i in [1, 3..5] then write('in');
write(' ' + IntToStr(total) + #13#10);
