module exclnest(input clk, input c, input [1:0] sel, input [3:0] a, b, output reg [3:0] y, z,
            output [3:0] obs_r);
  reg [3:0] r = 0;
  always @* begin
    if (c) begin
      if (sel == 0) y = a; else if (sel == 1) y = b + r; else y = a ^ b;
    end else y = 4'h7;
    if (sel == 3) z = r; else if (sel == 2) z = a & b; else if (c) z = 4'h1; else z = b;
  end
  always @(posedge clk)
    if (c) begin
      if (sel == 0) r <= b; else if (sel != 1) r <= a;
    end
  assign obs_r = r;
endmodule
