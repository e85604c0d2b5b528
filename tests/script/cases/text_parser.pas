// TParser over the text of a form file.
var
  stream: TStringStream;
  p: TParser;
  line: string;
begin
  stream := TStringStream.Create('object Form1: TForm' + #13#10 +
    '  Caption = ''It''''s'' + #65#66' + #13#10 + '  Left = -12' + #13#10 +
    '  Scale = 1.5e2' + #13#10 + '  Color = $FF' + #13#10 + 'end');
  p := TParser.Create(stream);
  while p.Token <> toEOF do begin
    case p.Token of
      toSymbol: line := line + 'sym:' + p.TokenString;
      toString: line := line + 'str:' + p.TokenString;
      toInteger: line := line + 'int:' + IntToStr(p.TokenInt);
      toFloat: line := line + 'float:' + FloatToStr(p.TokenFloat);
    else
      line := line + 'char:' + p.Token;
    end;
    line := line + '@' + IntToStr(p.SourceLine) + ' ';
    p.NextToken;
  end;
  WriteLn(line);
  p.Free;
  stream.Position := 0;
  p := TParser.Create(stream);
  p.CheckTokenSymbol('OBJECT');
  WriteLn(BoolToStr(p.TokenSymbolIs('object'), True));
  p.NextToken;
  p.NextToken;
  try
    p.CheckToken(toString);
  except
    WriteLn(ExceptionParam);
  end;
  p.CheckToken(':');
  p.Free;
  stream.Free;
end.
