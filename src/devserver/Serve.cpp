#include "devserver/Serve.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "devserver/ChatServer.h"
#include "devserver/GameServer.h"
#include "net/NetConfig.h"
#include "startup/ClientConfig.h"

namespace devserver {

const char kServeUsage[] = R"(usage:
  vaskor serve [--config FILE] [--set KEY=VALUE]... [--game-port P] [--chat-port P] [--compress]
               [--seconds S]
      Runs the local game and chat servers on 127.0.0.1 with the protocol settings of the client
      configuration, and prints the ports they listen on. Runs until stopped, or for S seconds.
      --game-port P  game server port (default: devserver.gamePort; 0 picks a free port)
      --chat-port P  chat server port (default: servers.socialSocketPort; 0 picks a free port)
      --compress     game replies go out deflated
      The game server echoes every message and answers message 1001 with a login reply; the chat
      server echoes every message and closes the connection on message 2999.
)";

ServeOptions ServeOptionsFromConfig(const Vaskor::ClientConfig& config) {
    ServeOptions options;
    options.gamePort = static_cast<int>(config.GetInt("devserver.gamePort", 0, 65535));
    options.chatPort = static_cast<int>(config.GetInt("servers.socialSocketPort", 0, 65535));
    options.scramble = Vaskor::NetConfig::Scramble(config);
    options.chatKey = Vaskor::NetConfig::ChatKey(config);
    return options;
}

namespace {
int ParsePort(const std::string& flag, const std::string& text) {
    try {
        size_t used = 0;
        int port = std::stoi(text, &used);
        if (used == text.size() && port >= 0 && port <= 65535) return port;
    } catch (const std::exception&) {
    }
    throw std::invalid_argument(flag + " takes a port from 0 to 65535, got '" + text + "'");
}

double ParseSeconds(const std::string& flag, const std::string& text) {
    try {
        size_t used = 0;
        double value = std::stod(text, &used);
        if (used == text.size() && value >= 0) return value;
    } catch (const std::exception&) {
    }
    throw std::invalid_argument(flag + " takes a non-negative number, got '" + text + "'");
}
} // namespace

ServeCommandLine ParseServeCommandLine(const std::vector<std::string>& args) {
    ServeCommandLine line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--config")
            line.configFile = value();
        else if (arg == "--set")
            line.sets.push_back(value());
        else if (arg == "--game-port")
            line.gamePort = ParsePort(arg, value());
        else if (arg == "--chat-port")
            line.chatPort = ParsePort(arg, value());
        else if (arg == "--seconds")
            line.seconds = ParseSeconds(arg, value());
        else if (arg == "--compress")
            line.bCompress = true;
        else if (arg == "--help" || arg == "-h")
            line.bHelp = true;
        else
            throw std::invalid_argument("unknown argument " + arg);
    }
    return line;
}

int Serve(const ServeOptions& options, std::ostream& out, std::ostream& err,
          const std::function<bool()>& stopRequested) {
    GameServer::Options gameOptions;
    gameOptions.host = options.host;
    gameOptions.port = static_cast<uint16_t>(options.gamePort);
    gameOptions.scramble = options.scramble;
    ChatServer::Options chatOptions;
    chatOptions.host = options.host;
    chatOptions.port = static_cast<uint16_t>(options.chatPort);
    chatOptions.key = options.chatKey;
    try {
        GameServer game(gameOptions);
        Behaviour gameBehaviour;
        gameBehaviour.loginId = options.loginId;
        game.SetBehaviour(gameBehaviour);
        game.SetCompress(options.bCompress);
        ChatServer chat(chatOptions);
        Behaviour chatBehaviour;
        chatBehaviour.dropOnId = options.chatDropId;
        chat.SetBehaviour(chatBehaviour);
        game.Start();
        chat.Start();
        out << "game server listening on " << options.host << ":" << game.Port() << "\n"
            << "chat server listening on " << options.host << ":" << chat.Port() << std::endl;
        const auto until = options.seconds ? std::chrono::steady_clock::now() +
                                                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                     std::chrono::duration<double>(*options.seconds))
                                           : std::chrono::steady_clock::time_point::max();
        while (!(stopRequested && stopRequested()) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        out << "servers stopped: " << game.Accepted() << " game and " << chat.Accepted() << " chat connections served"
            << std::endl;
        return 0;
    } catch (const std::exception& e) {
        err << "vaskor serve: " << e.what() << std::endl;
        return 1;
    }
}

} // namespace devserver
