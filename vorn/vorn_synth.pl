% The synthesis back end: turns each module that the translator's front end has read (its
% declarations and statements as a checked parse tree, expressions kept as trees) into a cell
% of gates and registers, and writes the cells as an HSL netlist at out_file_name, then the
% register-control file <top>.trg for the last module read (the top).
%
% Every value is a list of bits, lowest first. A bit is a net: an integer (0 and 1 are the
% constant nets, driven by a low- and a high- cell), or, for a terminal or a submodule input
% whose driver is not yet known, a variable that the driver binds when the module's statements
% have all been read: reads of a terminal see what its writer drives in the same step, in any
% order of the statements.
%
% The statements of a step run in parallel: every read sees the values of the step's start
% (registers) or the step's own drivers (terminals), so writes are collected in a table of
% targets, t(Key, Bits), and never feed a read. A conditional statement runs each branch on
% the table it starts from and joins the branches with multiplexers; a target that one branch
% leaves alone keeps its register value there (a terminal takes the other branch's value: it
% is unknown in that case, so any value will do).
%
% Gates are two-input and, or and exclusive-or cells and inverters; constant inputs fold away.
% The items of a cell are collected in a difference list:
%   g2(Type, Id, A, B, Y)   a two-input gate      g1(Id, A, Y)   an inverter
%   r(Type, Name, D, Q)     a register bit        s(Class, Name, Nets)   a submodule cell
% The engine has no operators: equal nets are compared with equal/2 on integers only, never
% by unifying a variable.

vs_present.

% ---------------------------------------------------------------- start and finish

vs_start :-
    atom_value_set(time_limit, v100), atom_value_set(level_factor, 0),
    atom_value_set(error_flg, 0),
    atom_value_set(vs_bus, sel_org), atom_value_set(vs_post, single),
    atom_value_set(vs_fin, 8), atom_value_set(vs_nld, yes), atom_value_set(vs_pcd, no),
    atom_value_set(vs_flat, hie), atom_value_set(vs_gate, yes), atom_value_set(vs_dc, yes),
    atom_value_set(vs_tsyn_pass, 1),
    switch_set(vs_bus, atom, 0), switch_set(vs_post, atom, 1), switch_set(time_limit, atom, 2),
    switch_set(vs_fin, int, 3), switch_set(vs_nld, atom, 4), switch_set(vs_pcd, atom, 5),
    switch_set(vs_flat, atom, 7), switch_set(vs_gate, atom, 8), switch_set(vs_dc, atom, 9),
    switch_set(level_factor, int, 10), switch_set(vs_tsyn_pass, int, 11),
    atom_value_set(vs_net, 2), atom_value_set(vs_inst, 1), atom_value_set(vs_group, 0), atom_value_set(vs_top, none),
    atom_value_read(out_file_name, F), vs_open(F).

vs_open(F) :- see(F), !.
vs_open(F) :- vt_error(['cannot write ', F]).

vs_finish :- seen, atom_value_read(vs_top, Top), vs_trg(Top).

% The register-control file: its sections stay empty until test synthesis names control pins.
vs_trg(none) :- !.
vs_trg(Top) :- sdispf3('%s.trg', Top, F), vs_open(F),
    fdispf2('(def-module %s)\n(def-cnt)\n(def-obs)\n', Top), seen.

vs_error(Words) :- vt_error(Words).

% A global value compared with a constant (the builtin only binds a variable).
vs_flag(A, V) :- atom_value_read(A, X), vt_same(X, V).

% ---------------------------------------------------------------- loops

% vs_loop(Kind, Items, A0, A): vs_do(Kind, Item, A0, A1) for each item in turn, threading A.
% The collector compacts only what was made since the clause doing a cut was entered, and only
% once that is large; it walks everything still reachable, old or new. A plain recursion cuts
% after each item, where little was made, and never gives back what the items before it left
% behind. So the items go in chunks with a cut after each: a chunk is an eighth of the items
% done so far (so that the walks of the live terms cost about as much as the items themselves),
% at least 16 items and at most 256 (so that what a chunk leaves behind stays small beside the
% stack).
vs_loop(K, L, A0, A) :- vs_loop_from(L, 0, K, A0, A).
vs_loop_from([], _, _, A, A) :- !.
vs_loop_from(L, D, K, A0, A) :- divide(D, 8, M0), vs_max2(M0, 16, M1), vs_min(M1, 256, M),
    vs_run(M, K, L, R, A0, A1), !, plus(D, M, D1), vs_loop_from(R, D1, K, A1, A).

vs_run(0, _, L, L, A, A) :- !.
vs_run(_, _, [], [], A, A) :- !.
vs_run(M, K, [X|L], R, A0, A) :- vs_do(K, X, A0, A1), !, minus(M, 1, M1), vs_run(M1, K, L, R, A1, A).

vs_do(st(C, Env), S, s(T0, G0), s(T, G)) :- !, vs_stmt(S, C, Env, T0, T, G0, G).
vs_do(tg(Env, T, Pre, Done), D, I0, I) :- vs_target(D, Env, T, Pre, Done, I0, I).

% ---------------------------------------------------------------- nets and instance numbers

vs_new(N) :- atom_value_read(vs_net, N), plus(N, 1, M), atom_value_set(vs_net, M).
vs_inst(K) :- atom_value_read(vs_inst, K), plus(K, 1, M), atom_value_set(vs_inst, M).

vs_fresh(0, []) :- !.
vs_fresh(W, [N|L]) :- vs_new(N), minus(W, 1, V), vs_fresh(V, L).

vs_vars(0, []) :- !.
vs_vars(W, [X|L]) :- minus(W, 1, V), vs_vars(V, L), vs_unbound(X).
vs_unbound(X) :- var(X).

vs_zeros(0, []) :- !.
vs_zeros(W, [0|L]) :- minus(W, 1, V), vs_zeros(V, L).

vs_same_net(A, B) :- integer(A), integer(B), equal(A, B).

% ---------------------------------------------------------------- gates

vs_const(X) :- integer(X), bigger(2, X).

vs_not(A, Y, G0, G) :- vs_const(A), !, vs_not_k(A, Y, G0, G).
vs_not(A, Y, G0, G) :- vs_new(Y), vs_inst(K), vs_emit(g1(K, A, Y), G0, G).
vs_not_k(0, 1, G, G) :- !.
vs_not_k(1, 0, G, G).

% A constant operand comes first, where the folding clauses look for it.
vs_and(A, B, Y, G0, G) :- vs_const(B), !, vs_and_k(B, A, Y, G0, G).
vs_and(A, B, Y, G0, G) :- vs_const(A), !, vs_and_k(A, B, Y, G0, G).
vs_and(A, B, A, G, G) :- vs_same_net(A, B), !.
vs_and(A, B, Y, G0, G) :- vs_gate('and--2', A, B, Y, G0, G).
vs_and_k(0, _, 0, G, G) :- !.
vs_and_k(1, B, B, G, G).

vs_or(A, B, Y, G0, G) :- vs_const(B), !, vs_or_k(B, A, Y, G0, G).
vs_or(A, B, Y, G0, G) :- vs_const(A), !, vs_or_k(A, B, Y, G0, G).
vs_or(A, B, A, G, G) :- vs_same_net(A, B), !.
vs_or(A, B, Y, G0, G) :- vs_gate('or--2', A, B, Y, G0, G).
vs_or_k(1, _, 1, G, G) :- !.
vs_or_k(0, B, B, G, G).

vs_xor(A, B, Y, G0, G) :- vs_const(B), !, vs_xor_k(B, A, Y, G0, G).
vs_xor(A, B, Y, G0, G) :- vs_const(A), !, vs_xor_k(A, B, Y, G0, G).
vs_xor(A, B, 0, G, G) :- vs_same_net(A, B), !.
vs_xor(A, B, Y, G0, G) :- vs_gate('eor--2', A, B, Y, G0, G).
vs_xor_k(0, B, B, G, G) :- !.
vs_xor_k(1, B, Y, G0, G) :- vs_not(B, Y, G0, G).

vs_gate(T, A, B, Y, G0, G) :- vs_new(Y), vs_inst(K), vs_emit(g2(T, K, A, B, Y), G0, G).

% A cell whose input nets are all known is written at once; one that reads a terminal whose
% driver comes later waits in the item list until the module's end.
vs_emit(I, G, G) :- vs_ready(I), !, vs_item(I).
vs_emit(I, [I|G], G).
vs_ready(g2(_, _, A, B, _)) :- integer(A), integer(B).
vs_ready(g1(_, A, _)) :- integer(A).
vs_ready(gn(_, _, Ins, _)) :- vs_ints(Ins).
vs_ints([]) :- !.
vs_ints([X|L]) :- integer(X), vs_ints(L).

% Y = S ? A : B.
vs_mux(S, A, B, Y, G0, G) :- vs_const(S), !, vs_mux_k(S, A, B, Y, G0, G).
vs_mux(_, A, B, A, G, G) :- vs_same_net(A, B), !.
vs_mux(S, A, B, Y, G0, G) :- vs_and(S, A, X1, G0, G1), vs_not(S, N, G1, G2),
    vs_and(N, B, X2, G2, G3), vs_or(X1, X2, Y, G3, G).
vs_mux_k(1, A, _, A, G, G) :- !.
vs_mux_k(0, _, B, B, G, G).

% A selector of many bits under one select is one block (vorn_block.pl); a constant select
% picks its side. With -nonld the selectors are not made into netlists by the optimizer: each
% bit is written as it stands, two ANDs and an OR.
vs_mux_bits(S, As, Bs, Ys, G0, G) :- vs_const(S), !, vs_mux_each(S, As, Bs, Ys, G0, G).
vs_mux_bits(S, As, Bs, Ys, G0, G) :- vs_flag(vs_nld, no), !, vs_mux_each(S, As, Bs, Ys, G0, G).
vs_mux_bits(S, As, Bs, Ys, G0, G) :- vs_mux_block(S, As, Bs, Ys, G0, G).
vs_mux_each(_, [], [], [], G, G) :- !.
vs_mux_each(S, [A|As], [B|Bs], [Y|Ys], G0, G) :- vs_mux(S, A, B, Y, G0, G1),
    vs_mux_each(S, As, Bs, Ys, G1, G).

vs_map2(_, [], [], [], G, G) :- !.
vs_map2(Op, [A|As], [B|Bs], [Y|Ys], G0, G) :- vs_op2(Op, A, B, Y, G0, G1),
    vs_map2(Op, As, Bs, Ys, G1, G).

vs_op2(and, A, B, Y, G0, G) :- !, vs_and(A, B, Y, G0, G).
vs_op2(or, A, B, Y, G0, G) :- !, vs_or(A, B, Y, G0, G).
vs_op2(xor, A, B, Y, G0, G) :- vs_xor(A, B, Y, G0, G).


% The and, or or exclusive or of all bits.
vs_reduce(_, [A], A, G, G) :- !.
vs_reduce(Op, [A, B|L], Y, G0, G) :- vs_op2(Op, A, B, X, G0, G1), vs_reduce(Op, [X|L], Y, G1, G).

% ---------------------------------------------------------------- expressions

vs_e(n(W, k(C)), _, Bits, G, G) :- !, vs_lit(W, C, Bits).
vs_e(n(_, rt(H)), Env, Bits, G, G) :- !, vs_read(H, Env, Bits).
vs_e(n(_, rr(H)), Env, Bits, G, G) :- !, vs_read(H, Env, Bits).
vs_e(n(W, rm(H, A)), Env, Bits, G0, G) :- !, vs_e(A, Env, Ab, G0, G1),
    vs_get(H, Env, ram(_, Words)), vs_ram_read(Ab, Words, W, Bits, G1, G).
vs_e(n(W, u(Code, A)), Env, Bits, G0, G) :- !, vs_e(A, Env, Ab, G0, G1),
    vs_unary(Code, W, Ab, Bits, G1, G).
vs_e(n(W, b(53785, n(_, k([_])), A)), Env, Bits, G0, G) :- !, vs_e(A, Env, Ab, G0, G),
    vs_sext(Ab, W, Bits).
% A sum plus one (a subtraction, a + ~b + 1, and the comparisons made of it) is one adder with
% a carry in.
vs_e(n(W, b(53764, n(W, b(53764, A, B)), n(W, k(C)))), Env, Bits, G0, G) :- vs_lit(W, C, K),
    vs_is_one(K), !, vs_e(A, Env, Ab, G0, G1), vs_e(B, Env, Bb, G1, G2),
    vs_add(Ab, Bb, 1, Bits, G2, G).
% A negation, ~a + 1: each bit of a, inverted where a bit below it is 1 (an OR chain, no
% inverters).
vs_e(n(W, b(53764, n(W, u(53506, A)), n(W, k(C)))), Env, Bits, G0, G) :- vs_lit(W, C, K),
    vs_is_one(K), !, vs_e(A, Env, Ab, G0, G1), vs_negate(Ab, 0, Bits, G1, G).
vs_e(n(W, b(Code, A, B)), Env, Bits, G0, G) :- !, vs_e(A, Env, Ab, G0, G1),
    vs_e(B, Env, Bb, G1, G2), vs_binary(Code, W, Ab, Bb, Bits, G2, G).
vs_e(n(_, s(n(_, k([Hi])), n(_, k([Lo])), A)), Env, Bits, G0, G) :- !,
    vs_e(A, Env, Ab, G0, G), vs_drop(Lo, Ab, L1), minus(Hi, Lo, D), plus(D, 1, N),
    vs_take(N, L1, Bits).

vs_is_one([1|Z]) :- vs_all_zero(Z).

% A sum A + B (S 0) or a difference A + ~B + 1 (S 1), built as the expressions above build them
% (a negation, ~A + 1, is no sum: it has a form of its own).
vs_sum_form(n(W, b(53764, n(W, b(53764, A, n(W, u(53506, B)))), n(W, k(C)))), A, B, 1) :-
    vs_lit(W, C, K), vs_is_one(K), !.
vs_sum_form(n(W, b(53764, n(W, b(53764, _, _)), n(W, k(C)))), _, _, _) :- vs_lit(W, C, K),
    vs_is_one(K), !, fail.
vs_sum_form(n(W, b(53764, n(W, u(53506, _)), n(W, k(C)))), _, _, _) :- vs_lit(W, C, K),
    vs_is_one(K), !, fail.
vs_sum_form(n(_, b(53764, A, B)), A, B, 0).
vs_sum_operand(0, B, B, G, G) :- !.
vs_sum_operand(1, B, N, G0, G) :- vs_not_block(B, N, G0, G).
vs_all_zero([]) :- !.
vs_all_zero([0|Z]) :- vs_all_zero(Z).

vs_read(H, Env, Bits) :- vs_get(H, Env, Bits), !.
vs_read(sp(h(_, U), P), _, _) :- !,
    vs_error(['a submodule is read through its inputs and outputs only; ', U, '.', P,
              ' is internal to it (synthesize with -flat)']).

% The value of a key (a declaration's handle h(Number, Name), or sp(Handle, Port) for a
% submodule's port) that unifies with B: a register has two, its bits and reg(Bits), and so
% has a terminal, its bits and wrote(Mark), the mark bound once a statement at the top drives it.
vs_get(K, Env, B) :- vs_key_number(K, I), vs_braun_get(I, Env, Es), vs_get_in(K, Es, B).
vs_get_in(K, [e(K, B)|_], B) :- !.
vs_get_in(K, [_|L], B) :- vs_get_in(K, L, B).
vs_key_number(h(I, _), I) :- !.
vs_key_number(sp(h(I, _), _), I).

% A key's name, for messages.
vs_key_say(h(_, N), [N]) :- !.
vs_key_say(sp(h(_, U), P), [U, '.', P]).

% A literal's 16-bit chunks, lowest first, as W bits.
vs_lit(0, _, []) :- !.
vs_lit(W, [], Bits) :- !, vs_zeros(W, Bits).
vs_lit(W, [C|Cs], Bits) :- vs_chunk(16, W, C, Bits, Rest, W1), vs_lit(W1, Cs, Rest).
vs_chunk(0, W, _, R, R, W) :- !.
vs_chunk(_, 0, _, R, R, 0) :- !.
vs_chunk(N, W, C, [B|Bs], R, W2) :- mod(C, 2, B), divide(C, 2, C1), minus(N, 1, N1),
    minus(W, 1, W1), vs_chunk(N1, W1, C1, Bs, R, W2).

vs_unary(53506, _, A, Y, G0, G) :- !, vs_not_block(A, Y, G0, G).
vs_unary(53508, _, A, [Y], G0, G) :- !, vs_reduce(and, A, Y, G0, G).
vs_unary(53509, _, A, [Y], G0, G) :- !, vs_reduce(or, A, Y, G0, G).
vs_unary(53510, _, A, [Y], G0, G) :- !, vs_reduce(xor, A, Y, G0, G).
vs_unary(53511, _, A, Y, G0, G) :- !, vs_decode_block(A, Y, G0, G).
vs_unary(53512, W, A, Y, G0, G) :- vs_encode(A, W, Y, G0, G).

vs_binary(53761, _, A, B, Y, G0, G) :- !, vs_bitwise_block(and, A, B, Y, G0, G).
vs_binary(53762, _, A, B, Y, G0, G) :- !, vs_bitwise_block(or, A, B, Y, G0, G).
vs_binary(53763, _, A, B, Y, G0, G) :- !, vs_bitwise_block(xor, A, B, Y, G0, G).
vs_binary(53764, _, A, B, Y, G0, G) :- !, vs_add(A, B, 0, Y, G0, G).
vs_binary(53771, _, A, B, Y, G, G) :- !, vt_append(B, A, Y).
vs_binary(53772, _, A, B, [Y], G0, G) :- vs_all_const(B), !, vs_eq_const(A, B, Y, G0, G).
vs_binary(53772, _, A, B, [Y], G0, G) :- vs_all_const(A), !, vs_eq_const(B, A, Y, G0, G).
vs_binary(53772, _, A, B, [Y], G0, G) :- !, vs_map2(xor, A, B, D, G0, G1),
    vs_reduce(or, D, Ne, G1, G2), vs_not(Ne, Y, G2, G).
vs_binary(53769, _, Amount, V, Y, G0, G) :- !, vs_shift(left, Amount, 1, V, Y, G0, G).
vs_binary(53767, _, Amount, V, Y, G0, G) :- vs_shift(right, Amount, 1, V, Y, G0, G).

vs_negate([], _, [], G, G) :- !.
vs_negate([A], T, [Y], G0, G) :- !, vs_xor(A, T, Y, G0, G).
vs_negate([A|As], T, [Y|Ys], G0, G) :- vs_xor(A, T, Y, G0, G1), vs_or(T, A, T1, G1, G2),
    vs_negate(As, T1, Ys, G2, G).

% A value equal to a constant: the AND of its bits where the constant has ones, with no bit set
% where it has zeros (no inverter per one bit).
vs_all_const([]) :- !.
vs_all_const([X|L]) :- vs_const(X), vs_all_const(L).
vs_eq_const(A, K, Y, G0, G) :- vs_split_ones(A, K, Ones, Zeros),
    vs_eq_parts(Ones, Zeros, Y, G0, G).
vs_split_ones([], _, [], []) :- !.
vs_split_ones([A|As], [1|Ks], [A|O], Z) :- !, vs_split_ones(As, Ks, O, Z).
vs_split_ones([A|As], [_|Ks], O, [A|Z]) :- vs_split_ones(As, Ks, O, Z).
vs_eq_parts(O, [], Y, G0, G) :- !, vs_reduce(and, O, Y, G0, G).
vs_eq_parts([], Z, Y, G0, G) :- !, vs_reduce(or, Z, Any, G0, G1), vs_not(Any, Y, G1, G).
vs_eq_parts(O, Z, Y, G0, G) :- vs_reduce(and, O, All, G0, G1), vs_reduce(or, Z, Any, G1, G2),
    vs_not(Any, None, G2, G3), vs_and(All, None, Y, G3, G).

% Ripple-carry addition; the carry out of the top bit is dropped.
vs_add([], [], _, [], G, G) :- !.
vs_add([A|As], [B|Bs], C, [S|Ss], G0, G) :-
    vs_xor(A, B, P, G0, G1), vs_xor(P, C, S, G1, G2),
    vs_and(A, B, X1, G2, G3), vs_and(P, C, X2, G3, G4), vs_or(X1, X2, C1, G4, G5),
    vs_add(As, Bs, C1, Ss, G5, G).

% A barrel shifter: the amount's bit k shifts by 2^k; a shift by the width or more gives zeros.
vs_shift(_, [], _, V, V, G, G) :- !.
vs_shift(Dir, [S|Ss], N, V, Y, G0, G) :- vs_length(V, 0, W), vs_shifted(Dir, N, W, V, Sh),
    vs_mux_bits(S, Sh, V, V1, G0, G1), vs_double(N, N1), vs_shift(Dir, Ss, N1, V1, Y, G1, G).

vs_double(N, N) :- bigger(N, 1048576), !.
vs_double(N, M) :- plus(N, N, M).

vs_shifted(_, N, W, _, Z) :- bigger(N, W), !, vs_zeros(W, Z).
vs_shifted(_, N, W, _, Z) :- equal(N, W), !, vs_zeros(W, Z).
vs_shifted(left, N, W, V, Y) :- !, vs_zeros(N, Z), minus(W, N, K), vs_take(K, V, T),
    vt_append(Z, T, Y).
vs_shifted(right, N, _, V, Y) :- vs_drop(N, V, T), vs_zeros(N, Z), vt_append(T, Z, Y).

% decode: bit i of the result is 1 when the operand's value is i.
vs_decode([], [1], G, G) :- !.
vs_decode([A|As], Y, G0, G) :- vs_decode(As, D, G0, G1), vs_not(A, NA, G1, G2),
    vs_decode_pairs(D, A, NA, Y, G2, G).
vs_decode_pairs([], _, _, [], G, G) :- !.
vs_decode_pairs([D|Ds], A, NA, [Y0, Y1|Ys], G0, G) :- vs_and(NA, D, Y0, G0, G1),
    vs_and(A, D, Y1, G1, G2), vs_decode_pairs(Ds, A, NA, Ys, G2, G).

% encode: the index of the highest set bit under a top bit that is 1 when no bit is set. The
% operand, padded with zeros to 2^(W-1) bits, is halved down to single bits: a half's index is
% 0 where it has no bit set, so the upper half's "some bit set" picks its index by an OR, the
% lower half's index ANDed with its complement.
vs_encode(A, W, Y, G0, G) :- minus(W, 1, K), vs_pow2(K, 1, N), vs_length(A, 0, Aw),
    minus(N, Aw, P), vs_zeros(P, Z), vt_append(A, Z, Ap), vs_enc(Ap, N, Any, Idx, G0, G1),
    vs_not(Any, None, G1, G), vt_append(Idx, [None], Y).
vs_pow2(0, N, N) :- !.
vs_pow2(K, N0, N) :- plus(N0, N0, N1), minus(K, 1, K1), vs_pow2(K1, N1, N).
% vs_enc(Bits, N, Any, Index): N bits (a power of two), lowest first.
vs_enc([B], 1, B, [], G, G) :- !.
vs_enc(Bs, N, Any, Idx, G0, G) :- divide(N, 2, H), vs_take(H, Bs, Lo), vs_drop(H, Bs, Hi),
    vs_enc(Lo, H, Al, Il, G0, G1), vs_enc(Hi, H, Ah, Ih, G1, G2), vs_or(Ah, Al, Any, G2, G3),
    vs_not(Ah, Nh, G3, G4), vs_and_all(Il, Nh, Lm, G4, G5), vs_or_bits(Ih, Lm, Ix, G5, G),
    vt_append(Ix, [Ah], Idx).

% The W low bits of a number.
vs_int_bits(_, 0, []) :- !.
vs_int_bits(N, W, [B|Bs]) :- mod(N, 2, B), divide(N, 2, M), minus(W, 1, V), vs_int_bits(M, V, Bs).

vs_sext(A, W, Y) :- vs_length(A, 0, V), vs_sext_w(A, V, W, Y).
vs_sext_w(A, V, W, Y) :- bigger(V, W), !, vs_take(W, A, Y).
vs_sext_w(A, V, W, Y) :- vs_last(A, S), minus(W, V, N), vs_copies(N, S, Ext), vt_append(A, Ext, Y).

vs_copies(0, _, []) :- !.
vs_copies(N, S, [S|L]) :- minus(N, 1, M), vs_copies(M, S, L).

vs_last([X], X) :- !.
vs_last([_|L], X) :- vs_last(L, X).

vs_length([], N, N) :- !.
vs_length([_|L], N0, N) :- plus(N0, 1, N1), vs_length(L, N1, N).

vs_take(0, _, []) :- !.
vs_take(_, [], []) :- !.
vs_take(N, [X|L], [X|T]) :- minus(N, 1, M), vs_take(M, L, T).

vs_drop(0, L, L) :- !.
vs_drop(_, [], []) :- !.
vs_drop(N, [_|L], T) :- minus(N, 1, M), vs_drop(M, L, T).

vs_nth(0, [X|_], X) :- !.
vs_nth(N, [_|L], X) :- minus(N, 1, M), vs_nth(M, L, X).

% A ram read of 2^N words: each word's bits ANDed with the decode of the address's low N bits
% (an address narrower than that reads as if its high bits were 0), the products ORed bit by
% bit. Other lengths: a tree of multiplexers over the words, by the address bits lowest first.
vs_ram_read(A, Words, _, Y, G0, G) :- vs_length(Words, 0, Len), bigger(Len, 1),
    minus(Len, 1, L1), vs_bits_for(L1, 0, N), vs_pow2(N, 1, P), equal(P, Len), !,
    vs_length(A, 0, Aw), vs_read_address(Aw, N, A, Ad), divide(N, 2, K), vs_take(K, Ad, Lo),
    vs_drop(K, Ad, Hi), vs_hits(Lo, 1, Hl, G0, G1), vs_hits(Hi, 1, Hh, G1, G2),
    vs_read_hits(Hh, Hl, Hl, Hits, G2, G3), vs_read_bits(Words, Hits, Y, G3, G).
vs_ram_read(_, [Word], _, Word, G, G) :- !.
vs_ram_read([], [Word|_], _, Word, G, G) :- !.
vs_ram_read([A|As], Words, W, Y, G0, G) :- vs_split(Words, Even, Odd),
    vs_ram_read(As, Even, W, Ye, G0, G1), vs_ram_odd(As, Odd, Ye, W, Yo, G1, G2),
    vs_mux_bits(A, Yo, Ye, Y, G2, G).
vs_pow2(0, P, P) :- !.
vs_pow2(N, P0, P) :- plus(P0, P0, P1), minus(N, 1, M), vs_pow2(M, P1, P).

vs_read_address(Aw, N, A, Ad) :- bigger(Aw, N), !, vs_take(N, A, Ad).
vs_read_address(Aw, N, A, Ad) :- minus(N, Aw, K), vs_zeros(K, Z), vt_append(A, Z, Ad).

% The hits of the words, word 0 first: each of the high half's with each of the low half's.
vs_read_hits([], _, _, [], G, G) :- !.
vs_read_hits([_|Hh], [], Hl, Hits, G0, G) :- !, vs_read_hits(Hh, Hl, Hl, Hits, G0, G).
vs_read_hits([H|Hh], [L|Ls], Hl, [Hit|Hits], G0, G) :- vs_and(L, H, Hit, G0, G1),
    vs_read_hits([H|Hh], Ls, Hl, Hits, G1, G).

% Bit by bit, lowest first: the OR of each word's bit under its hit.
vs_read_bits([[]|_], _, [], G, G) :- !.
vs_read_bits(Words, Hits, [Y|Ys], G0, G) :- vs_read_column(Words, Hits, Ps, Rest, G0, G1),
    vs_wide(or, Ps, Y, G1, G2), vs_read_bits(Rest, Hits, Ys, G2, G).
vs_read_column([], _, [], [], G, G) :- !.
vs_read_column([[B|Bs]|Ws], [H|Hs], Ps, [Bs|Rest], G0, G) :- vs_and(H, B, P, G0, G1),
    vs_keep_product(P, Ps, Ps1), vs_read_column(Ws, Hs, Ps1, Rest, G1, G).
vs_keep_product(0, Ps, Ps) :- !.
vs_keep_product(P, [P|Ps], Ps).

vs_ram_odd(_, [], Ye, _, Ye, G, G) :- !.
vs_ram_odd(As, Odd, _, W, Yo, G0, G) :- vs_ram_read(As, Odd, W, Yo, G0, G).

vs_split([], [], []) :- !.
vs_split([X], [X], []) :- !.
vs_split([X, Y|L], [X|E], [Y|O]) :- vs_split(L, E, O).

% ---------------------------------------------------------------- wide gates

% An AND or OR of any fan-in as cells of at most -fin inputs (and 8, the widest cell of the
% library): a tree when it is wider.
vs_wide(and, [], 1, G, G) :- !.
vs_wide(or, [], 0, G, G) :- !.
vs_wide(_, [X], X, G, G) :- !.
vs_wide(Op, [A, B], Y, G0, G) :- !, vs_op2(Op, A, B, Y, G0, G).
vs_wide(Op, Ins, Y, G0, G) :- vs_fin(F), vs_length(Ins, 0, N), bigger(N, F), !,
    vs_chunks(Ins, F, Groups), vs_wide_groups(Op, Groups, Outs, G0, G1), vs_wide(Op, Outs, Y, G1, G).
vs_wide(Op, Ins, Y, G0, G) :- vs_length(Ins, 0, N), vs_wide_type(Op, N, T),
    vs_new(Y), vs_inst(K), vs_emit(gn(T, K, Ins, Y), G0, G).
vs_wide_type(and, N, T) :- sdispf3('and--%d', N, T).
vs_wide_type(or, N, T) :- sdispf3('or--%d', N, T).

vs_wide_groups(_, [], [], G, G) :- !.
vs_wide_groups(Op, [Gr|Grs], [Y|Ys], G0, G) :- vs_wide(Op, Gr, Y, G0, G1),
    vs_wide_groups(Op, Grs, Ys, G1, G).

vs_fin(F) :- atom_value_read(vs_fin, F0), vs_min(F0, 8, F1), vs_max2(F1, 2, F).
vs_min(A, B, B) :- bigger(A, B), !.
vs_min(A, _, A).
vs_max2(A, B, B) :- bigger(B, A), !.
vs_max2(A, _, A).

vs_chunks([], _, []) :- !.
vs_chunks(L, F, [C|Cs]) :- vs_take(F, L, C), vs_drop(F, L, R), vs_chunks(R, F, Cs).


% ---------------------------------------------------------------- statements

% vs_stmts(Stmts, Ctx, Env, T0, T, G0, G): Ctx names the stage whose state the statements
% stand in (none outside a stage).
vs_stmts(Ss, C, Env, T0, T, G0, G) :- vs_loop(st(C, Env), Ss, s(T0, G0), s(T, G)).

vs_stmt(wr(_, H, E), C, Env, T0, T, G0, G) :- vs_sum_form(E, Ea, Eb, S), !,
    vs_e(Ea, Env, Ab, G0, G1), vs_e(Eb, Env, Bb, G1, G2), vs_sum_operand(S, Bb, Ob, G2, G3),
    vs_add(Ab, Ob, S, B, G3, G), vs_write(C, H, B, Env, T0, T1), vs_set(ad(H), r(Ab, Bb, S, B), T1, T).
vs_stmt(wr(_, H, E), C, Env, T0, T, G0, G) :- !, vs_e(E, Env, B, G0, G), vs_write(C, H, B, Env, T0, T).
vs_stmt(wp(_, PH, E), C, Env, T0, T, G0, G) :- !, vs_e(E, Env, B, G0, G),
    vs_write(C, PH, B, Env, T0, T).
vs_stmt(wm(H, A, E), _, Env, T0, T, G0, G) :- !, vs_e(A, Env, Ab, G0, G1),
    vs_e(E, Env, B, G1, G2), vs_get(H, Env, ram(_, Words)), vs_length(Words, 0, Len),
    vs_port_address(Len, Ab, En, Ad, G2, G), vs_value(wq(H), [], T0, Ps),
    vs_set(wq(H), [p(En, Ad, B)|Ps], T0, T).
vs_stmt(par(B), C, Env, T0, T, G0, G) :- !, vs_stmts(B, C, Env, T0, T, G0, G).
vs_stmt(alt(41846, Cs, E), C, Env, T0, T, G0, G) :- !, vs_if(Cs, E, C, Env, T0, D, G0, G),
    vs_commit(D, C, Env, T0, T).
vs_stmt(alt(42102, Cs, E), C, Env, T0, T, G0, G) :- !,
    vs_excl(Cs, Ex), vs_any(Cs, Ex, C, Env, T0, T0, T1, 0, Some, G0, G1),
    vs_any_else(E, Ex, Some, C, Env, T0, T1, T, G1, G),
    vs_eager_all(C, T, Env, T).
vs_stmt(goto(_, _, si(G, I)), _, Env, T0, T, G0, G0) :- !, vs_get(G, Env, stage(Sb, _, _)),
    vs_length(Sb, 0, W), vs_int_bits(I, W, B), vs_set(sn(G), B, T0, T).
vs_stmt(ex([pack(53825, 0, 0), 0, 0]), st(G), _, T0, T, G0, G0) :- !, vs_set(sa(G), [0], T0, T).
vs_stmt(ex([pack(53314, _, 0), 0, tk(G)]), _, _, T0, T, G0, G0) :- !, vs_set(sa(G), [1], T0, T).
vs_stmt(_, _, _, _, _, _, _) :- vs_error(['a statement that synthesis cannot build']).

% Each branch runs from an empty table: what comes back is what it writes, and the join
% multiplexes only those targets, so that a target no branch writes keeps its value untouched.
vs_if([], none, _, _, _, [], G, G) :- !.
vs_if([], E, C, Env, Base, D, G0, G) :- !, vs_inner(C, C1), vs_seed(Base, S),
    vs_stmts(E, C1, Env, S, D, G0, G).
vs_if([cl(Cond, B)|Cs], E, C, Env, Base, D, G0, G) :- vs_e(Cond, Env, [S], G0, G1),
    vs_inner(C, C1), vs_seed(Base, Sd), vs_stmts(B, C1, Env, Sd, Da, G1, G2),
    vs_if(Cs, E, C, Env, Base, Db, G2, G3),
    vs_merge(S, Da, Db, Base, Env, D, G3, G).

% A branch's table starts with the ram writes made before it (in an earlier clause of an any,
% say), so that its own writes come after them and a word that its address misses keeps what
% they wrote; the join finds that list unchanged where the branch leaves it.
vs_seed([], []) :- !.
vs_seed([t(wq(H), B)|L], [t(wq(H), B)|S]) :- !, vs_seed(L, S).
vs_seed([_|L], S) :- vs_seed(L, S).

% any: every clause whose condition holds runs; else runs when none does.
% Ex is excl when no two clauses can run together; Ts is the table the any started from.
vs_any([], _, _, _, _, T, T, S, S, G, G) :- !.
vs_any([cl(Cond, B)|Cs], Ex, C, Env, Ts, T0, T, S0, S, G0, G) :- vs_e(Cond, Env, [X], G0, G1),
    vs_inner(C, C1), vs_seed(T0, Sd), vs_stmts(B, C1, Env, Sd, Da, G1, G2),
    vs_clause_merge(Ex, X, Da, T0, Env, D0, G2, G3),
    vs_group(Ex, X, T0, Ts, Da, Env, D0, D, G3, G4),
    vs_apply(D, T0, T1), vs_or(S0, X, S1, G4, G5),
    vs_any(Cs, Ex, C, Env, Ts, T1, T, S1, S, G5, G).
vs_any_else(none, _, _, _, _, _, T, T, G, G) :- !.
vs_any_else(E, Ex, S, C, Env, Ts, T0, T, G0, G) :- vs_inner(C, C1), vs_seed(T0, Sd),
    vs_stmts(E, C1, Env, Sd, De, G0, G1),
    vs_else_merge(Ex, S, De, T0, Env, D0, G1, G2),
    vs_else_group(Ex, S, T0, Ts, De, Env, D0, D, G2, G),
    vs_apply(D, T0, T).

% In a group of exclusive clauses, a terminal that every clause so far wrote as "its condition
% AND its value" (noted as ox(Id, Target)) is the OR of those products: the next clause's
% product ORs onto it and the else's takes "no clause ran" for its condition, where a
% multiplexer per clause would also hold the value before it. Other targets are multiplexed.
vs_clause_merge(excl(Id), X, Da, T0, Env, D, G0, G) :- !, vs_latest(Da, [], Ta),
    vs_or_joins(Ta, Id, X, T0, Env, D, G0, G).
vs_clause_merge(_, X, Da, T0, Env, D, G0, G) :- vs_merge(X, Da, [], T0, Env, D, G0, G).
vs_else_merge(excl(Id), S, De, T0, Env, D, G0, G) :- !, vs_latest(De, [], Te),
    vs_not(S, NS, G0, G1), vs_else_joins(Te, Id, S, NS, T0, Env, D, G1, G).
vs_else_merge(_, S, De, T0, Env, D, G0, G) :- vs_merge(S, [], De, T0, Env, D, G0, G).

vs_or_joins([], _, _, _, _, [], G, G) :- !.
vs_or_joins([t(K, A)|L], Id, X, T0, Env, [t(K, Y), t(ox(Id, K), 1)|D], G0, G) :-
    vs_or_onto(K, Id, T0, Env, B), !, vs_and_all(A, X, P, G0, G1), vs_or_bits(P, B, Y, G1, G2),
    vs_or_joins(L, Id, X, T0, Env, D, G2, G).
vs_or_joins([t(K, A)|L], Id, X, T0, Env, D, G0, G) :-
    vs_merge(X, [t(K, A)], [], T0, Env, D0, G0, G1), vt_append(D0, [t(ox(Id, K), 0)|D1], D),
    vs_or_joins(L, Id, X, T0, Env, D1, G1, G).
vs_else_joins([], _, _, _, _, _, [], G, G) :- !.
vs_else_joins([t(K, B)|L], Id, S, NS, T0, Env, [t(K, Y), t(ox(Id, K), 0)|D], G0, G) :-
    vs_find(ox(Id, K), T0, F), equal(F, 1), !, vs_find(K, T0, A), vs_and_all(B, NS, P, G0, G1),
    vs_or_bits(A, P, Y, G1, G2), vs_else_joins(L, Id, S, NS, T0, Env, D, G2, G).
vs_else_joins([t(K, B)|L], Id, S, NS, T0, Env, D, G0, G) :-
    vs_merge(S, [], [t(K, B)], T0, Env, D0, G0, G1), vt_append(D0, D1, D),
    vs_else_joins(L, Id, S, NS, T0, Env, D1, G1, G).

% What a clause's product ORs onto: nothing for a terminal that no clause wrote before it, the
% OR so far for one that every clause before it wrote as products.
vs_or_onto(K, Id, T0, _, B) :- vs_find(ox(Id, K), T0, F), !, equal(F, 1), vs_find(K, T0, B).
vs_or_onto(K, _, T0, _, _) :- vs_find(K, T0, _), !, fail.
vs_or_onto(K, _, _, Env, []) :- vs_terminal(K, Env).

vs_and_all([], _, [], G, G) :- !.
vs_and_all([A|As], X, [Y|Ys], G0, G) :- vs_and(A, X, Y, G0, G1), vs_and_all(As, X, Ys, G1, G).
vs_or_bits(A, [], A, G, G) :- !.
vs_or_bits([], _, [], G, G) :- !.
vs_or_bits([A|As], [B|Bs], [Y|Ys], G0, G) :- vs_or(A, B, Y, G0, G1), vs_or_bits(As, Bs, Ys, G1, G).
vs_else_group(excl(Id), S, T0, Ts, De, Env, D0, D, G0, G) :- !,
    vs_group(excl(Id), else(S), T0, Ts, De, Env, D0, D, G0, G).
vs_else_group(_, _, _, _, _, _, D, D, G, G).

% The clauses of an any never run together when each compares one name with a constant of its
% own (the states of a state register, say).
vs_excl([cl(Cond, _)|Cs], excl(Id)) :- vs_name_is(Cond, I, W, K), vs_lit(W, K, B),
    vs_excl_rest(Cs, I, W, [B]), !, vs_group_id(Id).
vs_excl(_, any).

% A number of its own for each group of exclusive clauses.
vs_group_id(Id) :- atom_value_read(vs_group, Id), plus(Id, 1, J), atom_value_set(vs_group, J).
vs_excl_rest([], _, _, _) :- !.
vs_excl_rest([cl(Cond, _)|Cs], I, W, Seen) :- vs_name_is(Cond, J, W, K), equal(I, J),
    vs_lit(W, K, B), vs_not_seen(B, Seen), vs_excl_rest(Cs, I, W, [B|Seen]).
vs_name_is(n(1, b(53772, n(W, R), n(_, k(K)))), I, W, K) :- vs_name_read(R, I), !.
vs_name_is(n(1, b(53772, n(_, k(K)), n(W, R))), I, W, K) :- vs_name_read(R, I).
vs_name_read(rr(h(I, _)), I) :- integer(I), !.
vs_name_read(rt(h(I, _)), I) :- integer(I).
vs_not_seen(_, []) :- !.
vs_not_seen(B, [S|L]) :- vs_bits_differ(B, S), !, vs_not_seen(B, L).
vs_bits_differ([X|_], [Y|_]) :- integer(X), integer(Y), bigger(X, Y), !.
vs_bits_differ([X|_], [Y|_]) :- integer(X), integer(Y), bigger(Y, X), !.
vs_bits_differ([_|L], [_|M]) :- vs_bits_differ(L, M).

% A ram's writes in a step are a list of write ports p(En, Address, Data), the latest first,
% each writing Data to the word at Address when En is 1; the words take them at the step's end,
% in the order they were made. A port's address has just the bits that number the words: an
% address wider than that writes nothing when its high bits are not all 0.
vs_port_address(Len, A, En, Ad, G0, G) :- minus(Len, 1, L1), vs_bits_for(L1, 0, N),
    vs_length(A, 0, Aw), vs_port_fit(Aw, N, A, En, Ad, G0, G).
vs_port_fit(Aw, N, A, En, Ad, G0, G) :- bigger(Aw, N), !, vs_take(N, A, Ad), vs_drop(N, A, High),
    vs_reduce(or, High, Any, G0, G1), vs_not(Any, En, G1, G).
vs_port_fit(Aw, N, A, 1, Ad, G, G) :- minus(N, Aw, K), vs_zeros(K, Z), vt_append(A, Z, Ad).

% The join of two branches' write lists under S. Each extends the list the branches started
% from; what a branch added fires only where it runs, and a port of one branch never fires with
% one of the other, so the two add their ports in pairs, oldest first: one port whose enable,
% address and data S selects.
vs_ports_join(S, Pa, Pb, P0, Y, G0, G) :- vs_ports_added(Pa, P0, Ra), vs_ports_added(Pb, P0, Rb),
    vs_not(S, NS, G0, G1), vs_ports_pair(Ra, Rb, S, NS, M, G1, G), vs_rev_onto_list(M, P0, Y).

% The ports a list adds to the list it extends, oldest first.
vs_ports_added(P, P0, R) :- vs_length(P, 0, N), vs_length(P0, 0, N0), minus(N, N0, K),
    vs_take(K, P, New), vs_reverse(New, [], R).
vs_rev_onto_list([], P, P) :- !.
vs_rev_onto_list([X|L], P0, P) :- vs_rev_onto_list(L, [X|P0], P).

vs_ports_pair([], [], _, _, [], G, G) :- !.
vs_ports_pair([p(E, A, D)|Ra], [], S, NS, [p(E1, A, D)|M], G0, G) :- !, vs_and(S, E, E1, G0, G1),
    vs_ports_pair(Ra, [], S, NS, M, G1, G).
vs_ports_pair([], [p(E, A, D)|Rb], S, NS, [p(E1, A, D)|M], G0, G) :- !, vs_and(NS, E, E1, G0, G1),
    vs_ports_pair([], Rb, S, NS, M, G1, G).
vs_ports_pair([p(Ea, Aa, Da)|Ra], [p(Eb, Ab, Db)|Rb], S, NS, [p(E, A, D)|M], G0, G) :-
    vs_mux(S, Ea, Eb, E, G0, G1), vs_mux_bits(S, Aa, Ab, A, G1, G2), vs_mux_bits(S, Da, Db, D, G2, G3),
    vs_ports_pair(Ra, Rb, S, NS, M, G3, G).

% Clauses that never run together (an any over the values of one name, the states of a stage):
% after clause X, the ports it added pair with those the clauses before it added since Start,
% oldest first, each pair one port that X selects. Their enables already hold their clauses'
% conditions.
% Da is the clause's own table; a target it set to a sum (ad) shares one adder with an earlier
% clause's sum of the same first operand (noted in the table as gs(Id, Target) until another
% clause writes the target).
vs_group(excl(Id), X, Prev, Start, Da, Env, D0, D, G0, G) :- !,
    vs_group_each(D0, Id, X, Prev, Start, Da, Env, D, G0, G).
vs_group(_, _, _, _, _, _, D, D, G, G).
vs_group_each([], _, _, _, _, _, _, [], G, G) :- !.
vs_group_each([t(wq(H), P)|L], Id, X, Prev, Start, Da, Env, [t(wq(H), Y)|D], G0, G) :- !,
    vs_value(wq(H), [], Prev, P1), vs_value(wq(H), [], Start, P0),
    vs_ports_added(P, P1, Rn), vs_ports_added(P1, P0, Rg), vs_ports_group(Rg, Rn, X, M, G0, G1),
    vs_rev_onto_list(M, P0, Y), vs_group_each(L, Id, X, Prev, Start, Da, Env, D, G1, G).
vs_group_each([t(K, V)|L], Id, X, Prev, Start, Da, Env, [t(K, V1), t(gs(Id, K), N)|D], G0, G) :-
    vs_share(K, V, Id, X, Prev, Da, Env, V1, N, G0, G1),
    vs_group_each(L, Id, X, Prev, Start, Da, Env, D, G1, G).

% The clause's sum r(A, B, S, Value) and an earlier one s(A, B2, S2, X2, Before) of the same A
% (of a register: a terminal's sums are as often shared with other reads as they are):
% one adder whose operand and carry in X selects, loaded under X or X2. A sum and a difference of
% the same operands select B or its complement by an exclusive-or.
vs_share(K, V0, Id, else(S), Prev, Da, Env, V, N, G0, G) :- vs_find(ad(K), Da, _), !,
    vs_not(S, NS, G0, G1), vs_share(K, V0, Id, NS, Prev, Da, Env, V, N, G1, G).
vs_share(K, _, Id, X, Prev, Da, _, V, none, G0, G) :- vs_find(ad(K), Da, r(A, B, S, Vk)),
    vs_find(K, Da, Vk2), vs_same_list(Vk, Vk2), vs_find(gs(Id, K), Prev, N0),
    vs_noted(N0, A2, B2, S2, X2, Before),
    vs_same_list(A, A2), vs_share_operand(B, S, B2, S2, X, Ob, C, G0, G1), !,
    vs_add(A, Ob, C, Sum, G1, G2), vs_or(X, X2, L, G2, G3), vs_mux_bits(L, Sum, Before, V, G3, G).
vs_share(K, V, _, X, Prev, Da, Env, V, s(A, B, S, X, Before), G, G) :-
    vs_find(ad(K), Da, r(A, B, S, Vk)), vs_find(K, Da, Vk2), vs_same_list(Vk, Vk2),
    vs_hold(K, Env, _), !, vs_other(K, [], Prev, Env, Vk, Before).
vs_share(_, V, _, _, _, _, _, V, none, G, G).

vs_share_operand(B, 1, B2, 0, X, Ob, X, G0, G) :- vs_same_list(B, B2), !, vs_xor_all(B, X, Ob, G0, G).
vs_share_operand(B, 0, B2, 1, X, Ob, NX, G0, G) :- vs_same_list(B, B2), !, vs_not(X, NX, G0, G1),
    vs_xor_all(B, NX, Ob, G1, G).
vs_share_operand(B, S, B2, S2, _, _, _, _, _) :- vs_same_list(B, B2), !, equal(S, S2), fail.
vs_share_operand(B, S, B2, S2, X, Ob, C, G0, G) :- vs_sum_operand(S, B, O1, G0, G1),
    vs_sum_operand(S2, B2, O2, G1, G2), vs_mux_bits(X, O1, O2, Ob, G2, G3), vs_mux(X, S, S2, C, G3, G).

% A group's note, found first (the latest note may be none).
vs_noted(s(A, B, S, X, Before), A, B, S, X, Before).

vs_xor_all([], _, [], G, G) :- !.
vs_xor_all([B|Bs], X, [Y|Ys], G0, G) :- vs_xor(B, X, Y, G0, G1), vs_xor_all(Bs, X, Ys, G1, G).

vs_same_list([], []) :- !.
vs_same_list([X|L], [Y|M]) :- vs_same_net(X, Y), vs_same_list(L, M).

vs_ports_group(Rg, [], _, Rg, G, G) :- !.
vs_ports_group([], Rn, _, Rn, G, G) :- !.
vs_ports_group([p(Eg, Ag, Dg)|Rg], [p(En, An, Dn)|Rn], X, [p(E, A, D)|M], G0, G) :-
    vs_or(Eg, En, E, G0, G1), vs_pick(X, An, Ag, A, G1, G2), vs_pick(X, Dn, Dg, D, G2, G3),
    vs_ports_group(Rg, Rn, X, M, G3, G).

% The select of a group's clause: its condition, or else(S) for the else of an any whose
% clauses' conditions are S (an inverter only where one is needed).
vs_pick(else(S), A, B, Y, G0, G) :- !, vs_mux_bits(S, B, A, Y, G0, G).
vs_pick(X, A, B, Y, G0, G) :- vs_mux_bits(X, A, B, Y, G0, G).

% The words' next values: each port in turn, oldest first, writes the word its address decodes
% to. The decode is two halves of the address, the enable ANDed into the lower one's.
vs_ports_apply([], W, W, G, G) :- !.
vs_ports_apply([p(E, A, D)|L], W0, W, G0, G) :- vs_length(A, 0, N), divide(N, 2, K),
    vs_take(K, A, Lo), vs_drop(K, A, Hi), vs_hits(Lo, E, Hl, G0, G1), vs_hits(Hi, 1, Hh, G1, G2),
    vs_port_words(Hh, Hl, Hl, D, W0, W1, G2, G3), vs_ports_apply(L, W1, W, G3, G).

% The decode of address bits under an enable, word 0 first.
vs_hits([], E, [E], G, G) :- !.
vs_hits([A|As], E, Y, G0, G) :- vs_hits(As, E, D, G0, G1), vs_not(A, NA, G1, G2),
    vs_decode_pairs(D, A, NA, Y, G2, G).

vs_port_words(_, _, _, _, [], [], G, G) :- !.
vs_port_words([_|Hh], [], Hl, D, W0, W, G0, G) :- !, vs_port_words(Hh, Hl, Hl, D, W0, W, G0, G).
vs_port_words([H|Hh], [L|Ls], Hl, D, [Q|W0], [N|W], G0, G) :- vs_and(L, H, Hit, G0, G1),
    vs_mux_bits(Hit, D, Q, N, G1, G2), vs_port_words([H|Hh], Ls, Hl, D, W0, W, G2, G).

% A write of a terminal at the top of a module (unconditional, or the join of a conditional
% statement) binds its nets at once, so that the statements after it read known nets and their
% cells are written as they are made; the table keeps only what registers, ram words, stage
% state and the writes under a condition need. Two writes of one terminal in a step conflict.
vs_write(top, H, B, Env, T, T) :- vs_terminal(H, Env), !, vs_once(H, Env),
    vs_get(H, Env, Bits), vs_bind_bits(Bits, B, H).
vs_write(_, H, B, _, T0, T) :- vs_set(H, B, T0, T).

vs_commit([], _, _, T, T) :- !.
vs_commit([t(K, B)|L], C, Env, T0, T) :- vs_write(C, K, B, Env, T0, T1), vs_commit(L, C, Env, T1, T).

vs_eager(top, H, Env, B) :- vs_terminal(H, Env), !, vs_get(H, Env, Bits), vs_bind_bits(Bits, B, H).
vs_eager(_, _, _, _).
% After a conditional statement at the top, every target it wrote takes its latest value (a
% target written in several clauses of an any has one entry per clause).
vs_eager_all(top, [t(K, _)|L], Env, T) :- !, vs_find(K, T, B), vs_eager(top, K, Env, B),
    vs_eager_all(top, L, Env, T).
vs_eager_all(_, _, _, _).
% A terminal or a submodule input: a key of the environment with bits and no register.
vs_terminal(H, Env) :- vs_get(H, Env, reg(_)), !, fail.
vs_terminal(H, Env) :- vs_get(H, Env, [_|_]).

vs_inner(top, none) :- !.
vs_inner(C, C).

vs_bind_bits(B, D, _) :- vt_same(B, D), !.
vs_bind_bits(_, _, K) :- vs_twice(K).

% A terminal written at the top is marked in its entry of the environment: its nets may be the
% outputs of blocks not yet made, which a second write would join without a conflict. (A mark
% in the table of targets would cost a walk of the whole table per write.)
vs_once(H, Env) :- vs_get(H, Env, wrote(W)), var(W), !, vt_same(W, yes).
vs_once(H, _) :- vs_twice(H).
vs_twice(K) :- vs_key_say(K, W), vt_append(W, [' is driven by more than one statement'], M),
    vs_error(M).

% The table of targets: the latest write of a target comes first and hides the earlier ones
% (two writes of one target in one step conflict in simulation); a write costs one cell.
vs_set(K, B, T, [t(K, B)|T]).

vs_find(K, [t(K, B)|_], B) :- !.
vs_find(K, [_|L], B) :- vs_find(K, L, B).

% The value of a target in a table, or Hold when the table has none.
vs_value(K, _, T, B) :- vs_find(K, T, B), !.
vs_value(_, Hold, _, Hold).

% What a target keeps when a branch does not write it: registers, ram words and stage state
% keep their value; a terminal has none.
vs_hold(wq(_), _, []) :- !.
vs_hold(sn(G), Env, B) :- !, vs_get(G, Env, stage(B, _, _)).
vs_hold(sa(G), Env, [B]) :- !, vs_get(G, Env, stage(_, B, _)).
vs_hold(K, Env, B) :- vs_get(K, Env, reg(B)).

% The join of two branches under S: every target either writes, as S ? A : B, where a branch
% that leaves a target alone gives the value of the table it started from, else the held
% value, else (a terminal) the other branch's value.
% A branch's table may hold a target more than once (an any inside it has one entry per
% clause); only its latest write counts, so each side is cut to that first.
vs_merge(S, Ta0, Tb0, Base, Env, D, G0, G) :- vs_latest(Ta0, [], Ta), vs_latest(Tb0, [], Tb),
    vs_merge_a(Ta, S, Tb, Base, Env, D, D1, G0, G1),
    vs_merge_b(Tb, S, Ta, Base, Env, D1, [], G1, G).

vs_latest([], _, []) :- !.
vs_latest([t(K, _)|L], Seen, U) :- vs_key_in(K, Seen), !, vs_latest(L, Seen, U).
vs_latest([t(K, _)|L], Seen, U) :- vs_side_key(K), !, vs_latest(L, Seen, U).
vs_latest([t(K, B)|L], Seen, [t(K, B)|U]) :- vs_latest(L, [K|Seen], U).

% Notes on the targets (their sums, a group's sums) that no join carries on.
vs_side_key(ad(_)) :- !.
vs_side_key(gs(_, _)) :- !.
vs_side_key(ox(_, _)).

vs_key_in(K, [K|_]) :- !.
vs_key_in(K, [_|L]) :- vs_key_in(K, L).

vs_merge_a([], _, _, _, _, D, D, G, G) :- !.
vs_merge_a([t(K, A)|L], S, Tb, Base, Env, [t(K, Y)|D], D1, G0, G) :-
    vs_other(K, Tb, Base, Env, A, B), vs_join(K, S, A, B, Base, Y, G0, G1),
    vs_merge_a(L, S, Tb, Base, Env, D, D1, G1, G).
vs_merge_b([], _, _, _, _, D, D, G, G) :- !.
vs_merge_b([t(K, _)|L], S, Ta, Base, Env, D, D1, G0, G) :- vs_find(K, Ta, _), !,
    vs_merge_b(L, S, Ta, Base, Env, D, D1, G0, G).
vs_merge_b([t(K, B)|L], S, Ta, Base, Env, [t(K, Y)|D], D1, G0, G) :-
    vs_other(K, [], Base, Env, B, A), vs_join(K, S, A, B, Base, Y, G0, G1),
    vs_merge_b(L, S, Ta, Base, Env, D, D1, G1, G).

vs_join(wq(H), S, A, B, Base, Y, G0, G) :- !, vs_value(wq(H), [], Base, P0),
    vs_ports_join(S, A, B, P0, Y, G0, G).
vs_join(_, S, A, B, _, Y, G0, G) :- vs_mux_bits(S, A, B, Y, G0, G).

vs_other(K, T, _, _, _, B) :- vs_find(K, T, B), !.
vs_other(K, _, Base, _, _, B) :- vs_find(K, Base, B), !.
vs_other(K, _, _, Env, _, B) :- vs_hold(K, Env, B), !.
vs_other(_, _, _, _, A, A).

vs_apply([], T, T) :- !.
vs_apply([t(K, B)|L], T0, T) :- vs_set(K, B, T0, T1), vs_apply(L, T1, T).

% ---------------------------------------------------------------- modules

% A module: its handles bound to names, its environment built, its statements run, then one
% cell of the netlist. The modules after it see its declarations and, for -flat, its body.
vs_module(mod(Name, Decls, Stmts), Done, mod(Name, Decls, syn(Stmts, Clocked))) :-
    vs_bind(Decls),
    vs_clocked(Decls, Done, Clocked),
    vs_env(Decls, cell, '', Done, Env, Ports, [], I0, I1),
    vs_write_head(Name, Ports, Clocked, Decls, Done),
    vs_body(Decls, Stmts, Env, '', Done, I1, []),
    vs_write_tail(Ports, Clocked, I0),
    atom_value_set(vs_top, Name), !.

% Handles: a declaration's handle is h(Number, Name), its number in the module's declarations
% (the key of the environment); a state's handle its stage and number; a task's its stage; a
% submodule port's the submodule and the port.
vs_bind(Decls) :- vs_bind_from(Decls, 0).
vs_bind_from([], _) :- !.
vs_bind_from([D|Ds], I) :- vs_bind_decl(D, I), !, plus(I, 1, J), vs_bind_from(Ds, J).
vs_bind_decl(d(stage, N, _, stage(Tasks, States, _), h(I, N)), I) :- !,
    vs_bind_tasks(Tasks, h(I, N)), vs_bind_states(States, h(I, N), 0).
vs_bind_decl(d(sub, N, _, sub(_, Ports), h(I, N)), I) :- !, vs_bind_ports(Ports, h(I, N)).
vs_bind_decl(d(_, N, _, _, h(I, N)), I).
vs_bind_tasks([], _) :- !.
vs_bind_tasks([t(_, _, tk(G))|L], G) :- vs_bind_tasks(L, G).
vs_bind_states([], _, _) :- !.
vs_bind_states([st(_, _, si(G, I))|L], G, I) :- plus(I, 1, J), vs_bind_states(L, G, J).
vs_bind_ports([], _) :- !.
vs_bind_ports([p(_, P, _, sp(U, P))|L], U) :- vs_bind_ports(L, U).

% A module needs the clock and reset pins when it holds state, itself or in a submodule.
vs_clocked([], _, no) :- !.
vs_clocked([d(reg, _, _, _, _)|_], _, yes) :- !.
vs_clocked([d(ram, _, _, _, _)|_], _, yes) :- !.
vs_clocked([d(stage, _, _, _, _)|_], _, yes) :- !.
vs_clocked([d(sub, _, _, sub(C, _), _)|_], Done, yes) :- vt_find_mod(C, Done, mod(_, _, syn(_, yes))), !.
vs_clocked([_|Ds], Done, C) :- vs_clocked(Ds, Done, C).

% vs_env(Decls, Mode, Prefix, Done, Env, Ports, Ports1, I0, I): the environment of a module's
% names. Mode cell: inputs are fresh nets (the cell's pins); Mode inline: inputs are variables
% that the instantiating module drives. Ports collects pt(Name, Dir, Bits) in declaration order;
% the items of flattened submodules are made later, in vs_body.
vs_env(Decls, M, Pre, Done, Env, P0, P, I0, I) :- vs_env_list(Decls, M, Pre, Done, L, P0, P, I0, I),
    vs_braun(L, Env).
vs_env_list([], _, _, _, [], P, P, I, I) :- !.
vs_env_list([D|Ds], M, Pre, Done, [Es|L], P0, P, I0, I) :-
    vs_env_decl(D, M, Pre, Done, Es, [], P0, P1), !, vs_env_list(Ds, M, Pre, Done, L, P1, P, I0, I).

% The environment is a Braun tree of the declarations' entry lists, by declaration number: the
% root holds number 0, odd numbers go left and even ones right, so that a name is found in a
% number of steps that grows with the logarithm of the declarations.
vs_braun([], nil) :- !.
vs_braun([X|Xs], t(X, L, R)) :- vs_deal(Xs, Os, Es), vs_braun(Os, L), vs_braun(Es, R).
vs_deal([], [], []) :- !.
vs_deal([X|Xs], [X|Os], Es) :- vs_deal(Xs, Es, Os).

vs_braun_get(0, t(X, _, _), X) :- !.
vs_braun_get(I, t(_, L, R), X) :- mod(I, 2, B), divide(I, 2, J), vs_braun_side(B, J, L, R, X).
vs_braun_side(1, J, L, _, X) :- !, vs_braun_get(J, L, X).
vs_braun_side(0, J, _, R, X) :- minus(J, 1, K), vs_braun_get(K, R, X).

vs_env_decl(d(input, N, W, _, H), cell, _, _, [e(H, B), e(H, wrote(_))|E], E,
        [pt(N, in, B)|P], P) :- !, vs_fresh(W, B).
vs_env_decl(d(input, N, W, _, H), inline, _, _, [e(H, B), e(H, wrote(_))|E], E,
        [pt(N, in, B)|P], P) :- !, vs_vars(W, B).
vs_env_decl(d(output, N, W, _, H), _, _, _, [e(H, B), e(H, wrote(_))|E], E,
        [pt(N, out, B)|P], P) :- !, vs_vars(W, B).
vs_env_decl(d(wire, _, W, _, H), _, _, _, [e(H, B), e(H, wrote(_))|E], E, P, P) :- !, vs_vars(W, B).
vs_env_decl(d(reg, _, W, _, H), _, _, _, [e(H, B), e(H, reg(B))|E], E, P, P) :- !, vs_fresh(W, B).
vs_env_decl(d(ram, _, W, Len, H), _, _, _, [e(H, ram(W, Words))|E], E, P, P) :- !,
    vs_words(Len, W, Words).
vs_env_decl(d(stage, _, _, stage(_, States, _), H), _, _, _, [e(H, stage(S, A, States))|E], E, P, P) :-
    !, vs_length(States, 0, K), minus(K, 1, K1), vs_bits_for(K1, 0, W), vs_fresh(W, S), vs_new(A).
vs_env_decl(d(sub, _, _, sub(C, Ports), U), M, Pre, Done, E0, E, P, P) :- !,
    vt_find_mod(C, Done, mod(_, CDecls, _)), vs_sub_env(Ports, CDecls, U, M, Pre, E0, E).

vs_words(0, _, []) :- !.
vs_words(N, W, [B|L]) :- vs_fresh(W, B), minus(N, 1, M), vs_words(M, W, L).

vs_bits_for(0, W0, W) :- !, vs_at_least1(W0, W).
vs_bits_for(N, W0, W) :- divide(N, 2, M), plus(W0, 1, W1), vs_bits_for(M, W1, W).
vs_at_least1(0, 1) :- !.
vs_at_least1(W, W).

% A submodule's ports: its inputs wait for their connections, its outputs are the submodule's
% nets (fresh nets of its cell's pins, or, flattened, what its own statements drive).
vs_sub_env([], _, _, _, _, E, E) :- !.
vs_sub_env([p(input, P, W, _)|L], CD, U, M, Pre, [e(sp(U, P), B), e(sp(U, P), wrote(_))|E0], E) :-
    !, vs_vars(W, B), vs_sub_env(L, CD, U, M, Pre, E0, E).
vs_sub_env([p(output, P, W, _)|L], CD, U, M, Pre, [e(sp(U, P), B), e(sp(U, P), wrote(_))|E0], E) :-
    !, vs_sub_out(W, B), vs_sub_env(L, CD, U, M, Pre, E0, E).
vs_sub_env([_|L], CD, U, M, Pre, E0, E) :- vs_sub_env(L, CD, U, M, Pre, E0, E).

% A cell's outputs are its own nets; a flattened submodule's are bound by its statements.
vs_sub_out(W, B) :- vs_flag(vs_flat, flat), !, vs_vars(W, B).
vs_sub_out(W, B) :- vs_fresh(W, B).

% The statements of a module, then its targets: terminals bound to their drivers, registers,
% rams and stage state as register cells, submodules as cells or flattened in place.
vs_body(Decls, Stmts, Env, Pre, Done, I0, I) :-
    vs_stmts(Stmts, top, Env, [], T0, I0, I1),
    vs_stages(Decls, Env, T0, T, I1, I2),
    vs_targets(Decls, Env, T, Pre, Done, I2, I).

vs_stages([], _, T, T, G, G) :- !.
vs_stages([d(stage, _, _, stage(_, States, _), N)|Ds], Env, T0, T, G0, G) :- !,
    vs_get(N, Env, stage(S, A, _)), vs_length(States, 0, K), vs_in_states(K, S, Ins, G0, G1),
    vs_group_id(Id), vs_states(States, Ins, N, A, Env, Id, T0, T0, T1, G1, G2),
    vs_stages(Ds, Env, T1, T, G2, G).
vs_stages([_|Ds], Env, T0, T, G0, G) :- vs_stages(Ds, Env, T0, T, G0, G).

% Whether the stage is in each of its K states: one block over the state register (a stage of
% one state is always in it).
vs_in_states(1, _, [1], G, G) :- !.
vs_in_states(K, S, Ins, G0, G) :- vs_state_decode(S, K, Ins, G0, G).

% A state's statements run in a step in which the stage is active and in that state.
% A stage is in one state at a time: its states' ram writes group as an exclusive any's.
vs_states([], _, _, _, _, _, _, T, T, G, G) :- !.
vs_states([st(_, B, _)|L], [In|Ins], N, A, Env, Id, Ts, T0, T, G0, G) :-
    vs_and(A, In, Run, G0, G2), vs_seed(T0, Sd), vs_stmts(B, st(N), Env, Sd, Db, G2, G3),
    vs_merge(Run, Db, [], T0, Env, D0, G3, G4), vs_group(excl(Id), Run, T0, Ts, Db, Env, D0, D, G4, G5),
    vs_apply(D, T0, T1), vs_states(L, Ins, N, A, Env, Id, Ts, T1, T, G5, G).

vs_targets(Decls, Env, T, Pre, Done, I0, I) :- vs_loop(tg(Env, T, Pre, Done), Decls, I0, I).

vs_target(d(output, _, _, _, H), Env, T, _, _, I, I) :- !, vs_drive(H, Env, T).
vs_target(d(wire, _, _, _, H), Env, T, _, _, I, I) :- !, vs_drive(H, Env, T).
vs_target(d(reg, N, _, Init, H), Env, T, Pre, _, I0, I) :- !, vs_get(H, Env, reg(Q)),
    vs_value(H, Q, T, D), vs_init_bits(Init, Q, Ib), vs_name2(Pre, N, Base),
    vs_regs(D, Q, Ib, Base, 0, I0, I).
vs_target(d(ram, N, _, _, H), Env, T, Pre, _, I0, I) :- !, vs_get(H, Env, ram(_, Words)),
    vs_value(wq(H), [], T, Ps), vs_reverse(Ps, [], Rs), vs_ports_apply(Rs, Words, Next, I0, I1),
    vs_name2(Pre, N, Base), vs_ram_regs(Words, Next, 0, Base, I1, I).
vs_target(d(stage, N, _, _, H), Env, T, Pre, _, I0, I) :- !, vs_get(H, Env, stage(S, A, _)),
    vs_value(sn(H), S, T, Sd), vs_value(sa(H), [A], T, Ad), vs_name2(Pre, N, Base),
    sdispf3('%s-state', Base, Sn), sdispf3('%s-active', Base, An),
    vs_zeros_of(S, Z), vs_regs(Sd, S, Z, Sn, 0, I0, I1), vs_regs(Ad, [A], [0], An, 0, I1, I).
vs_target(d(sub, _, _, sub(C, Ports), U), Env, T, Pre, Done, I0, I) :- !,
    vs_connect(Ports, U, Env, T),
    atom_value_read(vs_flat, F), vs_sub(F, U, C, Ports, Env, Pre, Done, I0, I).
vs_target(_, _, _, _, _, I, I).

% A terminal written in the table (in a stage's state, or in an any) takes its driver's nets
% now; the others were bound at their write, and one that nothing drives is tied low with the
% cell's other loose nets.
vs_drive(K, Env, T) :- vs_find(K, T, D), !, vs_get(K, Env, B), vs_bind_bits(B, D, K).
vs_drive(_, _, _).

vs_connect([], _, _, _) :- !.
vs_connect([p(input, P, _, _)|L], U, Env, T) :- !, vs_drive(sp(U, P), Env, T),
    vs_connect(L, U, Env, T).
vs_connect([_|L], U, Env, T) :- vs_connect(L, U, Env, T).

vs_zeros_of([], []) :- !.
vs_zeros_of([_|L], [0|Z]) :- vs_zeros_of(L, Z).

vs_init_bits(none, Q, N) :- !, vs_nones(Q, N).
vs_init_bits(k(C), Q, B) :- vs_length(Q, 0, W), vs_lit(W, C, B).
vs_nones([], []) :- !.
vs_nones([_|L], [none|N]) :- vs_nones(L, N).

% One register cell per bit: reset to 0 (regr-1), set to 1 (regs-1), or without an initial
% value (reg-1).
vs_regs([], _, _, _, _, I, I) :- !.
vs_regs([D|Ds], [Q|Qs], [V|Vs], Base, K, [r(Type, Name, D, Q)|I0], I) :-
    vs_reg_type(V, Type), sdispf4('%s-reg%d', Base, K, Name), plus(K, 1, K1),
    vs_regs(Ds, Qs, Vs, Base, K1, I0, I).
vs_reg_type(0, 'regr-1') :- !.
vs_reg_type(1, 'regs-1') :- !.
vs_reg_type(_, 'reg-1').

vs_ram_regs([], _, _, _, I, I) :- !.
vs_ram_regs([Q|Ws], [D|Ds], J, Base, I0, I) :- vs_nones(Q, V),
    sdispf4('%s-%d', Base, J, B), vs_regs(D, Q, V, B, 0, I0, I1), plus(J, 1, J1),
    vs_ram_regs(Ws, Ds, J1, Base, I1, I).

vs_name2('', N, N) :- !.
vs_name2(Pre, N, X) :- sdispf4('%s%s', Pre, N, X).

% -hie: the submodule is a cell of its own, instantiated here; -flat: its statements are
% synthesized in place, under names that carry the instance's.
vs_sub(flat, U, C, Ports, Env, Pre, Done, I0, I) :- !,
    vt_find_mod(C, Done, mod(_, CDecls, syn(CStmts, _))),
    vs_handle_name(U, Un), vs_name2(Pre, Un, P1), sdispf3('%s-', P1, Pre2),
    vs_env(CDecls, inline, Pre2, Done, CEnv, _, [], _, _),
    vs_join_ports(Ports, U, Env, CDecls, CEnv),
    vs_body(CDecls, CStmts, CEnv, Pre2, Done, I0, I).
vs_sub(_, U, C, Ports, Env, Pre, Done, [s(C, Name, Nets)|I], I) :-
    vs_handle_name(U, Un), vs_name2(Pre, Un, Name),
    vt_find_mod(C, Done, mod(_, CDecls, syn(_, Clocked))),
    vs_sub_nets(CDecls, U, Ports, Env, Nets0), vs_clock_nets(Clocked, Ck),
    vt_append(Nets0, Ck, Nets).

vs_handle_name(h(_, N), N).

vs_join_ports([], _, _, _, _) :- !.
vs_join_ports([p(K, P, _, _)|L], U, Env, CD, CEnv) :- vs_port_kind(K), !, vs_get(sp(U, P), Env, B),
    vs_decl_handle(P, CD, H), vs_get(H, CEnv, B), vs_join_ports(L, U, Env, CD, CEnv).
vs_join_ports([_|L], U, Env, CD, CEnv) :- vs_join_ports(L, U, Env, CD, CEnv).

vs_decl_handle(N, [d(_, N, _, _, H)|_], H) :- !.
vs_decl_handle(N, [_|L], H) :- vs_decl_handle(N, L, H).

vs_port_kind(input).
vs_port_kind(output).

% The nets on a submodule cell's pins, in its pin order: each port's bits highest first.
vs_sub_nets([], _, _, _, []) :- !.
vs_sub_nets([d(K, P, _, _, _)|L], U, Ports, Env, Nets) :- vs_port_kind(K), !,
    vs_get(sp(U, P), Env, B), vs_reverse(B, [], R), vt_append(R, N1, Nets),
    vs_sub_nets(L, U, Ports, Env, N1).
vs_sub_nets([_|L], U, Ports, Env, Nets) :- vs_sub_nets(L, U, Ports, Env, Nets).

vs_clock_nets(yes, ['ck-m', 'ck-s', 'ck-r']) :- !.
vs_clock_nets(_, []).

vs_reverse([], R, R) :- !.
vs_reverse([X|L], R0, R) :- vs_reverse(L, [X|R0], R).

% ---------------------------------------------------------------- the HSL cell

% The head of a cell (its pins and the types it may use) is written before its statements run,
% so that cells can follow as they are made; the tail writes the cells that waited, the constant
% cells and the pins' nets.
vs_write_head(Name, Ports, Clocked, Decls, Done) :-
    time(Y, Mo, Dy, User), vs_unused(User),
    fdispf5('name: %s;\ndate: %d/%02d/%02d;\next: ', Name, Y, Mo, Dy),
    vs_ext(Ports, first, Sep), vs_ext_clock(Clocked, Sep), fdispf1(';\n'),
    vs_clock_decl(Clocked), vs_dir_decl(Ports, in, 'inputs', Clocked),
    vs_dir_decl(Ports, out, 'outputs', no),
    vs_types(Decls, Done).

vs_write_tail(Ports, Clocked, Items) :- vs_run_blocks(Items, Made, []),
    vs_ground_ports(Ports), vs_final_items(Items, Made), vs_const_cells, fdispf1('end-types;\n'),
    fdispf1('net-section;\n'),
    vs_port_nets(Ports), vs_clock_port_nets(Clocked),
    fdispf1('end-section;\nend;\n').

vs_unused(_).

% The items grounded, then written. A walk of the items leaves some words per item behind (a
% plain recursion's cuts find too little made to collect); a cell of tens of thousands of items
% has a collection after each walk to take them back.
vs_final_items(Items, Made) :- vs_length(Items, 0, N), bigger(N, 16383), !,
    vs_ground_items(Items), vs_ground_items(Made), !, gc, vs_items(Items), !, gc, vs_items(Made).
vs_final_items(Items, Made) :- vs_ground_items(Items), vs_ground_items(Made), vs_items(Items),
    vs_items(Made).

vs_ext([], S, S) :- !.
vs_ext([pt(N, _, B)|L], S0, S) :- vs_sep(S0), vs_length(B, 0, W), vs_range(N, W), vs_ext(L, next, S).
vs_sep(first) :- !.
vs_sep(_) :- fdispf1(', ').
vs_range(N, 1) :- !, fdispf2('%s', N).
vs_range(N, W) :- minus(W, 1, H), fdispf3('%s<%d:0>', N, H).

% The clock and reset pins are declared as such before the inputs list them again, so that each
% keeps its type input beside its clock note.
vs_clock_decl(yes) :- !, fdispf1('clock: .m_clock, .s_clock;\nreset: .p_reset;\n').
vs_clock_decl(_).

vs_ext_clock(yes, S) :- !, vs_sep(S), fdispf1('m_clock, s_clock, p_reset').
vs_ext_clock(_, _).

vs_dir_decl(Ports, Dir, Word, Clocked) :- vs_has_dir(Ports, Dir), !,
    fdispf2('%s: ', Word), vs_dir_list(Ports, Dir, first, S), vs_dir_clock(Clocked, S),
    fdispf1(';\n').
vs_dir_decl(_, in, Word, yes) :- !, fdispf2('%s: ', Word), vs_dir_clock(yes, first), fdispf1(';\n').
vs_dir_decl(_, _, _, _).
vs_has_dir([pt(_, D, _)|_], D) :- !.
vs_has_dir([_|L], D) :- vs_has_dir(L, D).
vs_dir_list([], _, S, S) :- !.
vs_dir_list([pt(N, D, _)|L], D, S0, S) :- !, vs_sep(S0), fdispf2('.%s', N), vs_dir_list(L, D, next, S).
vs_dir_list([_|L], D, S0, S) :- vs_dir_list(L, D, S0, S).
vs_dir_clock(yes, S) :- !, vs_sep(S), fdispf1('.m_clock, .s_clock, .p_reset').
vs_dir_clock(_, _).

vs_types(Decls, Done) :-
    fdispf1('types: and--2(in1, in2 #inputs, out #outputs), or--2(in1, in2 #inputs, out #outputs),\n'),
    fdispf1('  eor--2(in1, in2 #inputs, out #outputs), inv-(in #inputs, nout #outputs),\n'),
    fdispf1('  low-(nout #outputs),\n'), vs_wide_type_defs(3),
    vs_reg_type_def('reg-1'), vs_reg_type_def('regr-1'), vs_reg_type_def('regs-1'),
    vs_sub_types(Decls, Done), fdispf1(';\n').

vs_wide_type_defs(9) :- !.
vs_wide_type_defs(N) :- fdispf1('  '), vs_wide_type_def(and, N), fdispf1(', '),
    vs_wide_type_def(or, N), fdispf1(',\n'), plus(N, 1, M), vs_wide_type_defs(M).
vs_wide_type_def(Op, N) :- vs_wide_type(Op, N, T), fdispf2('%s(', T), vs_in_pins(1, N),
    fdispf1(' #inputs, out #outputs)').
vs_in_pins(I, N) :- equal(I, N), !, fdispf2('in%d', I).
vs_in_pins(I, N) :- fdispf2('in%d, ', I), plus(I, 1, J), vs_in_pins(J, N).

vs_reg_type_def(T) :-
    fdispf2('  %s(in, clk_enb, m_clock, s_clock, p_reset #inputs, out, nout #outputs)', T),
    fdispf1(',\n').

% The submodule cells of -hie, each with its pins in its own order; the list ends the types.
vs_sub_types(Decls, Done) :- vs_flag(vs_flat, hie), !, vs_sub_type_list(Decls, Done).
vs_sub_types(_, _) :- fdispf1('  high-(out #outputs)').
vs_sub_type_list([], _) :- !, fdispf1('  high-(out #outputs)').
vs_sub_type_list([d(sub, _, _, sub(C, _), _)|L], Done) :- !,
    vt_find_mod(C, Done, mod(_, CDecls, syn(_, Clocked))),
    fdispf2('  %s(', C), vs_pin_list(CDecls, first, S), vs_ext_clock(Clocked, S),
    fdispf1(' #inputs),\n'), vs_sub_type_list(L, Done).
vs_sub_type_list([_|L], Done) :- vs_sub_type_list(L, Done).

vs_pin_list([], S, S) :- !.
vs_pin_list([d(K, N, W, _, _)|L], S0, S) :- vs_port_kind(K), !, vs_sep(S0), vs_range(N, W),
    vs_pin_list(L, next, S).
vs_pin_list([_|L], S0, S) :- vs_pin_list(L, S0, S).

vs_items([]) :- !.
vs_items([I|L]) :- vs_item(I), !, vs_items(L).

vs_item(blk(_)) :- !.
vs_item(g2(T, K, A, B, Y)) :- !, fdispf6('  %s: g-%d(n-%d, n-%d, n-%d);\n', T, K, A, B, Y).
vs_item(g1(K, A, Y)) :- !, fdispf4('  inv-: g-%d(n-%d, n-%d);\n', K, A, Y).
vs_item(gn(T, K, Ins, Y)) :- !, fdispf3('  %s: g-%d(', T, K), vs_net_list(Ins, first),
    fdispf2(', n-%d);\n', Y).
vs_item(r(T, Name, D, Q)) :- !,
    fdispf5('  %s: %s(n-%d, n-1, ck-m, ck-s, ck-r, n-%d, ', T, Name, D, Q),
    vs_new(NQ), fdispf2('n-%d);\n', NQ).
vs_item(s(C, Name, Nets)) :- fdispf3('  %s: %s(', C, Name), vs_net_list(Nets, first),
    fdispf1(');\n').

vs_net_list([], _) :- !.
vs_net_list([N|L], S) :- vs_sep(S), vs_net(N), vs_net_list(L, next).
vs_net(N) :- integer(N), !, fdispf2('n-%d', N).
vs_net(N) :- fdispf2('%s', N).

% The constant nets' cells, in every cell: one that nothing reads has a net of one pin, which
% the NLD leaves out.
vs_const_cells :- fdispf1('  low-: k-0(n-0);\n  high-: k-1(n-1);\n').

% Every net is bound by now; a variable left (nothing drove it) is tied low.
vs_ground_ports([]) :- !.
vs_ground_ports([pt(_, _, B)|L]) :- vs_ground_bits(B), vs_ground_ports(L).
vs_ground_items([]) :- !.
vs_ground_items([I|L]) :- vs_ground_item(I), !, vs_ground_items(L).
vs_ground_item(blk(_)) :- !.
vs_ground_item(g2(_, _, A, B, _)) :- !, vs_ground_bits([A, B]).
vs_ground_item(g1(_, A, _)) :- !, vs_ground_bits([A]).
vs_ground_item(gn(_, _, Ins, _)) :- !, vs_ground_bits(Ins).
vs_ground_item(r(_, _, D, _)) :- !, vs_ground_bits([D]).
vs_ground_item(s(_, _, Nets)) :- vs_ground_bits(Nets).
vs_ground_bits([]) :- !.
vs_ground_bits([X|L]) :- var(X), !, vt_same(X, 0), vs_ground_bits(L).
vs_ground_bits([_|L]) :- vs_ground_bits(L).

% The cell's pins joined to their nets, each bit by its index.
vs_port_nets([]) :- !.
vs_port_nets([pt(N, _, B)|L]) :- vs_length(B, 0, W), vs_bit_nets(B, N, W, 0), vs_port_nets(L).
vs_bit_nets([], _, _, _) :- !.
vs_bit_nets([X|L], N, 1, _) :- !, fdispf3('  n-%d = (.%s);\n', X, N), vs_bit_nets(L, N, 1, 1).
vs_bit_nets([X|L], N, W, I) :- fdispf4('  n-%d = (.%s<%d>);\n', X, N, I), plus(I, 1, J),
    vs_bit_nets(L, N, W, J).

vs_clock_port_nets(yes) :- !,
    fdispf1('  ck-m = (.m_clock);\n  ck-s = (.s_clock);\n  ck-r = (.p_reset);\n').
vs_clock_port_nets(_).
