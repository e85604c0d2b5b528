// Conditional compilation and include files.
{$DEFINE FEATURE}
{$IFDEF FEATURE}
WriteLn('feature on');
{$ELSE}
WriteLn('feature off');
{$ENDIF}
{$UNDEF FEATURE}
{$IFNDEF FEATURE}
WriteLn('feature gone');
  {$IFDEF NEVER}
  WriteLn('nested never');
  {$ELSE}
  WriteLn('nested else');
  {$ENDIF}
{$ENDIF}
{$IFDEF NEVER} this isn't even Pascal: $ # {$ENDIF}
{$I helper.inc}
{$INCLUDE 'helper2.inc'}
WriteLn(Helper('x') + ' ' + IntToStr(HelperConst));
{ a brace comment } (* a paren-star comment
   over two lines *) // a line comment
WriteLn('comments skipped'); // trailing comment
