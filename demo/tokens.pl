count([], N, N).
count([_|R], N0, N) :- add1(N0, N1), count(R, N1, N).
first([T|_], T).
show([], _).
show([T|R], N) :- display(T), put(32), sub1(N, M), show_more(R, M).
show_more(_, 0) :- !, nl.
show_more(R, N) :- show(R, N).
:- vorn_see('counter.vorn'), vorn_get_token(L), show(L, 14), count(L, 0, N), display(N), display(' tokens'), nl, vorn_seen.
