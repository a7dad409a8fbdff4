% Formatted output: the values a program passes, and nothing else, reach the text.
?- dispf3('x=%d y=%s\n', 5, abc).
?- dispf1('100%% sure, %d is left as it is\n').
?- dispf2('[%5d] [%-5d] [%05d] [%x] [%X] [%o] [%c]\n', 42).
?- dispf6('[%5d] [%-5d] [%05d] [%x] [%c]\n', 42, 42, 42, 255, 65).
?- dispf4('%s|%s|%s\n', one, 'two words', 'tab\there').
?- dispf3('[%6s] [%-6s] [%.2s]\n', ab, ab).
?- dispf2('too few: %d %d %s\n', 1).
?- dispf3('wrong kinds: %d %s\n', abc, 7).
?- dispf2('never read: %n %p %f %s\n', 1).
?- dispf5('%s/%s/%s/%s\n', a, b, c, d).
?- dispf2('escapes: back\\\\slash \\q newline\n', x).
?- dispf1('no values: %s %d %%\n').
?- sdispf4('<%s:%d>', ab, 7, A), display(A), nl.
?- sdispf2('plain', A), display(A), nl.
?- sdispf6('%d-%d-%d-%d', 1, 2, 3, 4, A), display(A), nl.
?- cdispf2('a_b_c', '_', '::', A), display(A), nl.
?- cdispf2('a_b_c', '_', '', A), display(A), nl.
?- fdispf2('no file %d\n', 1), display(not_reached), nl.
