// TStringList members beyond the basics: delimiters, name/value separator, objects,
// sorting options, Find, Exchange, Move.
var
  list, other, inner: TStringList;
  i: Integer;
  s: string;

function Show(L: TStrings): string;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to L.Count - 1 do Result := Result + '<' + L[i] + '>';
end;

begin
  list := TStringList.Create;
  list.Delimiter := ';';
  list.DelimitedText := 'a;b c;"d;e";;f';
  WriteLn(Show(list) + ' ' + IntToStr(list.Count));
  list.StrictDelimiter := True;
  list.DelimitedText := 'a;b c; x ;';
  WriteLn(Show(list) + ' ' + list.DelimitedText);
  list.StrictDelimiter := False;
  WriteLn(list.DelimitedText + ' ' + list.Delimiter + list.QuoteChar);
  list.Clear;
  list.Add('');
  WriteLn(list.CommaText);
  list.CommaText := 'x,,y';
  WriteLn(list.CommaText);

  list.Clear;
  list.NameValueSeparator := ':';
  list.Add('host:disk1');
  list.Add('port:80');
  list.Add('plain');
  WriteLn(list.Values['PORT'] + ' ' + list.Names[0] + ' ' + list.ValueFromIndex[0] + ' [' +
    list.ValueFromIndex[2] + '] ' + list.NameValueSeparator);
  list.ValueFromIndex[1] := '8080';
  list.Values['user'] := 'root';
  WriteLn(Show(list));

  list.Clear;
  list.CommaText := 'delta,alpha,charlie,bravo';
  list.Exchange(0, 3);
  WriteLn(Show(list));
  list.Move(0, 2);
  WriteLn(Show(list));
  list.Insert(1, 'echo');
  WriteLn(Show(list));
  try
    list.Move(0, 9);
  except
    on E: Exception do WriteLn(E.Message + ' ' + IntToStr(list.Count));
  end;
  list.Sorted := True;
  WriteLn(Show(list));
  try
    list.Move(0, 1);
  except
    on E: Exception do WriteLn(E.Message + ' ' + IntToStr(list.Count));
  end;
  if list.Find('CHARLIE', i) then WriteLn('found at ' + IntToStr(i));
  if not list.Find('beta', i) then WriteLn('beta would go at ' + IntToStr(i));
  list.Add('Alpha');
  WriteLn(IntToStr(list.Count) + ' ' + IntToStr(Ord(list.Duplicates)));
  list.Duplicates := dupAccept;
  list.Add('Alpha');
  WriteLn(Show(list));
  list.Duplicates := dupError;
  try
    list.Add('alpha');
  except
    on E: Exception do WriteLn(E.Message);
  end;
  list.CaseSensitive := True;
  WriteLn(IntToStr(list.IndexOf('ECHO')) + ' ' + IntToStr(list.IndexOf('echo')) + ' ' +
    BoolToStr(list.CaseSensitive, True));
  try
    list.Insert(0, 'x');
  except
    on E: Exception do WriteLn(E.Message);
  end;

  other := TStringList.Create;
  inner := TStringList.Create;
  inner.Add('inside');
  other.BeginUpdate;
  i := other.AddObject('first', inner);
  other.AddObject('self', other);
  other.Add('none');
  other.EndUpdate;
  WriteLn(IntToStr(i) + ' ' + TStringList(other.Objects[0])[0] + ' ' +
    BoolToStr(other.Objects[2] = nil, True) + ' ' + other.Objects[1].ClassName);
  other.Objects[2] := inner;
  list.Sorted := False;
  list.Clear;
  list.Add('x');
  list.AddStrings(other);
  WriteLn(Show(list) + ' ' + TStringList(list.Objects[3])[0]);
  other.Exchange(0, 2);
  WriteLn(Show(other) + ' ' + TStringList(other.Objects[0])[0]);
  s := '';
  for i := 0 to 2 do
    if other.Objects[i] <> nil then s := s + other.Objects[i].ClassName[1];
  WriteLn(s);
  inner.Free;
  other.Free;
  list.Free;
  inner := TStringList.Create;  // holds itself and is never freed: the run's end lets go of it
  inner.AddObject('me', inner);
end.
