module dcwire(input clk, input go, input [1:0] u, output [7:0] o, output [3:0] p,
              output [1:0] obs_n);
  reg [1:0] n = 0;
  reg [1:0] st = 0;
  reg act = 0;
  // A wire that one state drives takes that state's value in every step (in the others it is
  // not driven, and any value will do).
  wire [1:0] x0 = {u[0], n[0]};
  wire [3:0] a0 = 4'b1 << x0;
  wire [2:0] x1 = {n[0], u[0], a0[0]};
  wire [7:0] a1 = 8'b1 << x1;
  always @(posedge clk) begin
    if (go) act <= 1;
    if (act)
      case (st)
        0: st <= 1;
        1: st <= 2;
        2: st <= 0;
      endcase
  end
  assign o = a1;
  assign p = a0;
  assign obs_n = n;
endmodule
