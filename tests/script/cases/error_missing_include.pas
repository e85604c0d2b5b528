{$I nowhere.inc}
WriteLn('x');
