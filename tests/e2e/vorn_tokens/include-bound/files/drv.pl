toks([]) :- !, display('-- end of source --'), nl.
toks([T|R]) :- display(T), nl, toks(R).
:- vorn_see('src.v'), vorn_get_token(L), toks(L), vorn_seen.
