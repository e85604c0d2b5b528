// StringReplace with TReplaceFlags.
const
  S = 'One two ONE two one';
var
  flags: TReplaceFlags;
begin
  WriteLn(StringReplace(S, 'one', '1', []));
  WriteLn(StringReplace(S, 'one', '1', [rfReplaceAll]));
  WriteLn(StringReplace(S, 'one', '1', [rfIgnoreCase]));
  WriteLn(StringReplace(S, 'one', '1', [rfReplaceAll, rfIgnoreCase]));
  flags := [rfIgnoreCase];
  Include(flags, rfReplaceAll);
  WriteLn(StringReplace(S, 'TWO', '<2>', flags));
  WriteLn(StringReplace('Größe', 'Ö', 'oe', [rfIgnoreCase]));
  WriteLn(StringReplace('aaa', 'a', 'aa', [rfReplaceAll]));
  WriteLn(StringReplace('abc', '', 'x', [rfReplaceAll]) + '|' + StringReplace('', 'a', 'x', [rfReplaceAll]) + '|');
  WriteLn(StringReplace('a.b.c', '.', '', [rfReplaceAll]));
end.
